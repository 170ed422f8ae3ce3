CREATE TABLE playlist (id INTEGER PRIMARY KEY, name TEXT, start_time TEXT, end_time TEXT, monday TEXT, tuesday TEXT, wednesday TEXT, thursday TEXT, friday TEXT, saturday TEXT, sunday TEXT, list_order INTEGER);
INSERT INTO playlist VALUES (1, 'default', '00:00', '00:00', 'true', 'true', 'true', 'true', 'true', 'true', 'true', 0);
