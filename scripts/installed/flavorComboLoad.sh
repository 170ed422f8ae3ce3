#!/bin/bash
# flavorComboLoad.sh FILE
# Replaces the allowed flavour combinations (table flavorCombos) by the rows
# of FILE, a file written by flavorComboExport.sh: the header line, then per
# brand its name and fifteen flags TRUE or FALSE. The file's text is only ever
# data to the database. A file with another header, a flag that is neither
# TRUE nor FALSE or a line without a brand name changes nothing; a brand
# listed twice keeps its first line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/tidewell-db.sh"
[ $# -eq 1 ] || { echo "usage: flavorComboLoad.sh FILE" >&2; exit 2; }
[ -f "$1" ] || { echo "Load failed: no file $1" >&2; exit 1; }

# The import reads a copy of known name, so the file's own name never stands
# in the commands.
work="$(mktemp -d -t flavorCombos.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -- "$1" "$work/combos.csv"

IFS=, read -r -a columns <<< "$TIDEWELL_COMBO_COLUMNS"
header=""
flagsBad=""
for c in "${columns[@]}"; do
  header+="${header:+ AND }$c='$c'"
  [ "$c" = syrup ] || flagsBad+="${flagsBad:+ OR }coalesce(NEW.$c, '') NOT IN ('TRUE', 'FALSE')"
done

if ! tidewell_sql <<SQL
CREATE TEMP TABLE comboImport ($(sed 's/,/ TEXT, /g' <<< "$TIDEWELL_COMBO_COLUMNS") TEXT);
CREATE TEMP TABLE comboGate (ok);
CREATE TEMP TRIGGER comboGateCheck BEFORE INSERT ON comboGate WHEN NEW.ok IS NOT 1
  BEGIN SELECT RAISE(ABORT, 'not a flavour-combination file'); END;
CREATE TEMP TRIGGER comboRowCheck BEFORE INSERT ON flavorCombos
  WHEN coalesce(NEW.syrup, '') = '' OR $flagsBad
  BEGIN SELECT RAISE(ABORT, 'a line has no brand name or a flag other than TRUE and FALSE'); END;
.mode csv
.import $work/combos.csv comboImport
INSERT INTO comboGate VALUES ((SELECT $header FROM comboImport WHERE rowid = 1));
BEGIN IMMEDIATE;
DELETE FROM flavorCombos;
INSERT INTO flavorCombos (id, $TIDEWELL_COMBO_COLUMNS)
  SELECT NULL, $TIDEWELL_COMBO_COLUMNS FROM comboImport
  WHERE rowid IN (SELECT min(rowid) FROM comboImport WHERE rowid > 1 GROUP BY syrup)
  ORDER BY rowid;
COMMIT;
SQL
then
  echo "Load failed: $1 was not loaded, the flavour combinations are unchanged" >&2
  exit 1
fi
echo "Loaded the flavour combinations from $1"
