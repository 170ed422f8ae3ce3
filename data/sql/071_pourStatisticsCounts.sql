CREATE TABLE pourStatisticsCounts (id INTEGER PRIMARY KEY, pour_statistics_id INTEGER, date TEXT, count INTEGER, time INTEGER, iot_synced INTEGER);
CREATE INDEX pourStatisticsCounts_hour ON pourStatisticsCounts (pour_statistics_id, date);
