#!/bin/bash
# answer-save-chooser.sh PID PATH: types PATH into the "Save File" chooser of
# process PID, confirms, and answers the chooser's replace question with
# Replace. Each wait is bounded.
set -u
pid="$1"
path="$2"
chooser=$(timeout 20 xdotool search --sync --onlyvisible --name '^Save File$' | head -1)
[ -n "$chooser" ] || exit 1
before=$(xdotool search --onlyvisible --pid "$pid" | sort)
xdotool windowfocus --sync "$chooser" key ctrl+a type --delay 10 "$path"
# The question is the one new window of the process. A Return that comes
# while the chooser still looks the typed path up is lost: Return again
# every 2 s while no question has come, at most 10 times.
question=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  xdotool windowfocus --sync "$chooser" key Return 2>/dev/null
  end=$(($(date +%s) + 2))
  while [ -z "$question" ] && [ "$(date +%s)" -le "$end" ]; do
    question=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$pid" | sort) | head -1)
    [ -n "$question" ] || sleep 0.05
  done
  [ -z "$question" ] || break
done
[ -n "$question" ] || exit 1
xdotool windowfocus --sync "$question" key alt+r
