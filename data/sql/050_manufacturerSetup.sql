CREATE TABLE manufacturerSetup (id INTEGER PRIMARY KEY, name TEXT, value TEXT);
INSERT INTO manufacturerSetup (name, value) VALUES ('setupComplete', 'true');
INSERT INTO manufacturerSetup (name, value) VALUES ('serialNumber', '');
INSERT INTO manufacturerSetup (name, value) VALUES ('doorSerialNumber', '');
INSERT INTO manufacturerSetup (name, value) VALUES ('eBoxSerialNumber', '');
INSERT INTO manufacturerSetup (name, value) VALUES ('modemSerialNumber', '');
INSERT INTO manufacturerSetup (name, value) VALUES ('modemMACAddress', '');
