# Sourced: reading the engine stand-in's transcript (JSON Lines, one object a
# line, "t" naming its type) from a shell while the host writes it.

# Follows the transcript, printing what crosses the channels (reply and call
# lines) without the pid and clock fields, until the process $2 ends.
tavolinix_follow_channel_lines() {
  tail -n +1 -F --pid="$2" "$1" 2>/dev/null |
    grep --line-buffered -E '"t":"(reply|call)"' |
    sed -u -E 's/^\{"pid":[0-9]+,"ms":[0-9.]+,"epochMs":[0-9.]+,/{/'
}
