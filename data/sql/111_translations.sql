CREATE TABLE translations (id INTEGER PRIMARY KEY, key TEXT, english TEXT, french TEXT, german TEXT, spanish TEXT, used INTEGER);
INSERT INTO translations VALUES (NULL, '_tableVersion', '1.0', '1.0', '1.0', '1.0', 1);
INSERT INTO translations VALUES (NULL, 'Ok', 'Ok', 'Ok', 'Ok', 'Aceptar', 0);
INSERT INTO translations VALUES (NULL, 'Cancel', 'Cancel', 'Annuler', 'Abbrechen', 'Cancelar', 0);
INSERT INTO translations VALUES (NULL, 'Save', 'Save', 'Enregistrer', 'Speichern', 'Guardar', 0);
INSERT INTO translations VALUES (NULL, 'Back', 'Back', 'Retour', 'Zurück', 'Atrás', 0);
INSERT INTO translations VALUES (NULL, 'Settings saved', 'Settings saved', 'Paramètres enregistrés', 'Einstellungen gespeichert', 'Configuración guardada', 0);
