CREATE TABLE zemloTotals (id INTEGER PRIMARY KEY, time INTEGER, total_id INTEGER, value INTEGER, iot_synced INTEGER, total_name TEXT);
