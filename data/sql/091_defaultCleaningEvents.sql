CREATE TABLE defaultCleaningEvents (id INTEGER PRIMARY KEY, type INTEGER, day INTEGER, hour INTEGER, minute INTEGER);
