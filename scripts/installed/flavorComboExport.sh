#!/bin/bash
# flavorComboExport.sh FOLDER
# Writes the allowed flavour combinations (table flavorCombos) to
# FOLDER/flavorCombos.csv: the header line
#   syrup,f1,f2,f3,f4,f12,f13,f14,f23,f24,f34,f123,f124,f134,f234,f1234
# and one line per brand, in CSV quoting. flavorComboLoad.sh reads it back.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/tidewell-db.sh"
[ $# -eq 1 ] || { echo "usage: flavorComboExport.sh FOLDER" >&2; exit 2; }
folder="$1"
[ -d "$folder" ] || { echo "Export failed: no folder $folder" >&2; exit 1; }

out="$folder/flavorCombos.csv"
tmp="$(mktemp "$folder/.flavorCombos.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
echo "$TIDEWELL_COMBO_COLUMNS" > "$tmp"
tidewell_sql >> "$tmp" <<SQL
.mode csv
.separator "," "\n"
.headers off
SELECT $TIDEWELL_COMBO_COLUMNS FROM flavorCombos ORDER BY id;
SQL
mv -f "$tmp" "$out"
trap - EXIT
sync
echo "Exported $(( $(wc -l < "$out") - 1 )) brands to $out"
