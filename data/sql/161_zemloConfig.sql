CREATE TABLE zemloConfig (id INTEGER PRIMARY KEY, value TEXT, name TEXT, iot_synced INTEGER);
