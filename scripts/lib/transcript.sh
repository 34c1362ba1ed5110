# Sourced: reading the engine stand-in's transcript (JSON Lines, one object a
# line, "t" naming its type) from a shell while the host writes it.

# Prints the window rectangle of the transcript's first snapshot as ImageMagick
# geometry (WIDTHxHEIGHT+LEFT+TOP).
tavolinix_snapshot_geometry() {
  python3 - "$1" <<'PY'
import json, sys
for text in open(sys.argv[1], encoding="utf-8"):
    line = json.loads(text)
    if line.get("t") == "snapshot":
        left, top, right, bottom = line["rect"]
        print(f"{right - left}x{bottom - top}+{left}+{top}")
        break
PY
}

# Follows the transcript, printing what crosses the channels (reply and call
# lines) without the pid and clock fields, until the process $2 ends.
tavolinix_follow_channel_lines() {
  tail -n +1 -F --pid="$2" "$1" 2>/dev/null |
    grep --line-buffered -E '"t":"(reply|call)"' |
    sed -u -E 's/^\{"pid":[0-9]+,"ms":[0-9.]+,"epochMs":[0-9.]+,/{/'
}
