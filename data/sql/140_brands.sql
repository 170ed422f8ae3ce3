CREATE TABLE brands (id INTEGER PRIMARY KEY, imageName TEXT, position TEXT);
