CREATE TABLE playlistDownload (id INTEGER PRIMARY KEY, url TEXT, filename TEXT, status TEXT, date TEXT);
