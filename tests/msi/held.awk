# Judges the hold of Tessivar_Now from the watcher's output (TessivarWatch
# --run): exits 0 when it saw exactly one hold and that hold is right. Run by
# the MSI test here and by the MSI job on Windows.
#
# The watcher gives two figures: "held X ms" from its first sighting to its
# last, and, when its polls were late, "(up to Y ms ...)" from the poll
# before the first sighting to the poll after the last. The true hold lies
# between them. The program holds for 4000 ms: the widest figure must reach
# that, give or take a poll (25 ms), and the narrowest must not exceed it by
# half a hold (a second hold, or a hold much too long).
#
# The hold comes from tools/signals.h (-v signals=<its path>; by default as
# seen from the repository's top, where the workflow runs this).
BEGIN {
    if (signals == "") signals = "tools/signals.h"
    while ((getline line < signals) > 0)
        if (match(line, /kHoldMs = [0-9]+/)) hold = substr(line, RSTART + 10, RLENGTH - 10) + 0
    if (hold == 0) {
        printf "held.awk: no hold in %s\n", signals
        exit 2
    }
    slack = 25        # a poll, and a timer of the default resolution
    shortestMs = hold - slack
    longestMs = hold + hold / 2
}
/Tessivar_Now +gone, held [0-9.]+ ms/ {
    match($0, /held [0-9.]+ ms/)
    shortest = substr($0, RSTART + 5, RLENGTH - 8) + 0
    longest = shortest
    if (match($0, /up to [0-9.]+ ms/)) longest = substr($0, RSTART + 6, RLENGTH - 9) + 0
    holds++
}
END {
    if (hold == 0) exit 2
    if (holds != 1) {
        printf "held.awk: %d holds of Tessivar_Now seen, not 1\n", holds
        exit 1
    }
    if (longest < shortestMs || shortest > longestMs) {
        printf "held.awk: held %.1f to %.1f ms, not %d ms\n", shortest, longest, hold
        exit 1
    }
    printf "held.awk: held %.1f to %.1f ms\n", shortest, longest
}
