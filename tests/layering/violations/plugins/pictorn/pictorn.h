// A plug-in's own header, which a tool may not include.
