# tidewell-db.sh: sourced by the scripts that read or change the live
# database. tidewell_sql runs the SQL and dot-commands of its standard input
# on the live database with the sqlcipher shell, stopping at the first error
# (an open transaction is then rolled back). The key comes from the secrets
# file and goes to the shell on its standard input, never on a command line.
# Paths follow TIDEWELL_ROOT like the programs'.

tidewell_database_dir() {
  echo "${TIDEWELL_ROOT:-}/opt/Tidewell/Database"
}

tidewell_sql() {
  local dir key
  dir="$(tidewell_database_dir)"
  key="$(sed -n 's/^[[:space:]]*database_passphrase[[:space:]]*=//p' "$dir/secrets.ini" 2>/dev/null | head -n 1)"
  if [ -z "$key" ]; then
    echo "no database key in $dir/secrets.ini" >&2
    return 1
  fi
  key="${key//\'/\'\'}"
  { printf "PRAGMA key = '%s';\n.timeout 60000\n" "$key"; cat; } \
    | sqlcipher -bail -batch "$dir/tidewell_database_enc.db"
}

# The columns of a flavour-combination file, in order.
TIDEWELL_COMBO_COLUMNS="syrup,f1,f2,f3,f4,f12,f13,f14,f23,f24,f34,f123,f124,f134,f234,f1234"
