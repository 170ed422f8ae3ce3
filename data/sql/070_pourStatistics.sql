CREATE TABLE pourStatistics (id INTEGER PRIMARY KEY, syrup_id INTEGER, flavor_combination TEXT);
CREATE INDEX pourStatistics_pair ON pourStatistics (syrup_id, flavor_combination);
