CREATE TABLE playlistStatistics (id INTEGER PRIMARY KEY, filename TEXT, date TEXT, play_count INTEGER, play_time INTEGER, iot_synced INTEGER DEFAULT 0);
