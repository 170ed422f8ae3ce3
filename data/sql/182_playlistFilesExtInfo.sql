CREATE TABLE playlistFilesExtInfo (id INTEGER PRIMARY KEY, filename TEXT, title TEXT, duration INTEGER, url TEXT);
