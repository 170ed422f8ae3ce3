CREATE TABLE cups (id INTEGER PRIMARY KEY, enabled TEXT, image TEXT, label TEXT, time TEXT);
