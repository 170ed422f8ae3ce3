CREATE TABLE pourTimes (id INTEGER PRIMARY KEY, name TEXT, type TEXT, cupSize TEXT, pourTime REAL);
