CREATE TABLE waterMapping (name TEXT, userDefinedName TEXT, valves INTEGER, flowRate TEXT);
INSERT INTO waterMapping VALUES ('PW', 'Plain Water', 12, '2.5');
INSERT INTO waterMapping VALUES ('CW', 'Carb Water', 3, '2.5');
INSERT INTO waterMapping VALUES ('MW', 'Mid-Carb Water', 5, '2.5');
