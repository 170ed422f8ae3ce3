CREATE TABLE brands (id INTEGER PRIMARY KEY, imageName TEXT, position TEXT);
INSERT INTO brands VALUES (1, '/opt/Tidewell/Pictures/Shared/Brands/frost_cola.png', '1');
INSERT INTO brands VALUES (2, '/opt/Tidewell/Pictures/Shared/Brands/citrus_chill.png', '2');
INSERT INTO brands VALUES (3, '/opt/Tidewell/Pictures/Shared/Brands/berry_blast.png', '3');
INSERT INTO brands VALUES (4, '/opt/Tidewell/Pictures/Shared/Brands/blue_wave.png', '4');
