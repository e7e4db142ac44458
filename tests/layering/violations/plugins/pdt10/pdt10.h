// The decoder's header, which a tool may include.
