// A header of the front end's own folder.
