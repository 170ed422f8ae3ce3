CREATE TABLE playlistFiles (id INTEGER PRIMARY KEY, playlist_id INTEGER, filename TEXT, play_order INTEGER);
