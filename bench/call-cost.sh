#!/usr/bin/env bash
# The cost of listening and of one answered call, measured on the veltrin program as a separate
# process, the way a user's machine sees it: veltrin in a fresh data folder on a veltrin-linesim
# modem (a pty), window shown offscreen. It reports
#   - idle: CPU over IDLE_SECONDS of listening with nothing happening, and the wake-ups per second;
#   - call: CPU (utime + stime from /proc/PID/stat) for one call answered at ring 2 in which the
#     caller leaves a 60-second message (greeting, beep, recording until silence, hang-up), and
#     the wake-ups per second during it.
# Wake-ups are the voluntary context switches of the program's threads (/proc/PID/task/*/status):
# every sleep in poll and every wait for another thread counts, and counting them costs the
# program nothing. With STRACE=1 a second call is made under strace -c -f to show the calls.
#   bench/call-cost.sh BUILD_DIR [RESULTS_FILE]
# RESULTS_FILE gets "name value" lines for the summary table of scripts/bench.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
results=${2:-/dev/null}
idle_seconds=${IDLE_SECONDS:-60}
veltrin=$build/veltrin
linesim=$build/veltrin-linesim
for p in "$veltrin" "$linesim"; do
  [ -x "$p" ] || { echo "call-cost: $p is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/veltrin-callcost.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

hz=$(getconf CLK_TCK)
# CPU seconds used so far by a process (all its threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Voluntary context switches of all its threads.
# Voluntary context switches of its threads, as "tid count" lines (threads come and go: the
# sound server's thread only lives while a sound plays).
wakeup_snapshot() {
  for t in /proc/"$1"/task/*; do
    awk -v t="${t##*/}" '/^voluntary_ctxt_switches/ { print t, $2 }' "$t/status" 2>/dev/null || true
  done
}
# Switches between two snapshots: threads in both by their difference, new threads whole.
wakeups_between() { awk 'NR == FNR { a[$1] = $2; next } { n += $2 - ($1 in a ? a[$1] : 0) } END { print n + 0 }' "$1" "$2"; }
main_wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }

# The caller: 60 seconds of speech (the words of the bundled demo caller, which start 13 s in,
# repeated).
demo=$build/share/veltrin/demo-caller.wav
caller=$work/caller60.wav
if command -v sox >/dev/null; then
  sox "$demo" "$caller" trim 13 repeat 12 trim 0 60
else
  echo "call-cost: sox is needed for the 60-second caller" >&2
  exit 1
fi

# The modem.
sock=$work/line.sock
"$linesim" serve --link "$work/modem" --control "$sock" --ring-interval 2 >"$work/linesim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/modem" ] && [ -S "$sock" ] && break; sleep 0.1; done
[ -e "$work/modem" ] || { echo "call-cost: veltrin-linesim serve did not start" >&2; exit 1; }

# Between the program and the modem, a proxy times events on the wire (bench/wire-proxy.py).
data=$work/data
mkdir -p "$data"
python3 "$(dirname "$0")/wire-proxy.py" "$work/modem" "$work/proxy" "$data" "$work/events" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/proxy" ] && break; sleep 0.1; done
[ -e "$work/proxy" ] || { echo "call-cost: the wire proxy did not start" >&2; exit 1; }

export VELTRIN_MODEMS=$work/proxy VELTRIN_SERIAL_PROBE=0 VELTRIN_BUILTIN_SIMULATOR=0
export QT_QPA_PLATFORM=offscreen VELTRIN_LINESIM_SOCKET=$sock
modem=$("$veltrin" --list-modems | head -n1 | cut -f1)
[ -n "$modem" ] || { echo "call-cost: veltrin does not list the simulated modem" >&2; exit 1; }

# A fresh data folder on that modem, answering at ring 2 and taking messages of up to 90 s (in
# VELTRIN.CNF, little-endian int32s: RingsToAnswer at byte 28, MaxRecordTime at byte 1548 as the
# setup dialog's choice, 5 = 90 seconds).
VELTRIN_EXIT_WHEN_SHOWN=1 "$veltrin" --data "$data" --modem "$modem" >/dev/null 2>&1
printf '\x02\x00\x00\x00' | dd of="$data/VELTRIN.CNF" bs=1 seek=28 conv=notrunc status=none
printf '\x05\x00\x00\x00' | dd of="$data/VELTRIN.CNF" bs=1 seek=1548 conv=notrunc status=none

"$veltrin" --data "$data" >"$work/veltrin.log" 2>&1 &
vpid=$!
pids+=($vpid)
# Listening: the modem has been initialised and the start-up work is over.
sleep 8
kill -0 "$vpid" 2>/dev/null || { echo "call-cost: veltrin exited" >&2; cat "$work/veltrin.log" >&2; exit 1; }

echo "== idle: ${idle_seconds} s of listening (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
c0=$(cpu_ticks "$vpid"); wakeup_snapshot "$vpid" >"$work/w0"; m0=$(main_wakeups "$vpid"); t0=$(now)
sleep "$idle_seconds"
c1=$(cpu_ticks "$vpid"); wakeup_snapshot "$vpid" >"$work/w1"; m1=$(main_wakeups "$vpid"); t1=$(now)
idle_cpu=$(calc "($c1 - $c0) / $hz" 2)
idle_pct=$(calc "100 * ($c1 - $c0) / $hz / ($t1 - $t0)" 3)
idle_wakeups=$(calc "$(wakeups_between "$work/w0" "$work/w1") / ($t1 - $t0)" 2)
idle_main=$(calc "($m1 - $m0) / ($t1 - $t0)" 2)
echo "idle CPU: ${idle_cpu} s in $(calc "$t1 - $t0" 1) s = ${idle_pct}% of a core"
echo "idle wake-ups: ${idle_wakeups}/s (main thread ${idle_main}/s)"
echo "threads: $(ls /proc/$vpid/task | wc -l)"

# Which timers run while idle: the timer intervals the main thread sleeps for (strace of its
# poll calls for 10 seconds).
if command -v strace >/dev/null; then
  timeout -s INT 10 strace -qq -e trace=poll,ppoll -p "$vpid" -o "$work/idle.strace" 2>/dev/null || true
  echo "idle poll timeouts in 10 s (ms: count):" \
    "$(grep -o 'tv_sec=[0-9]*, tv_nsec=[0-9]*\|, [0-9-]*) *=' "$work/idle.strace" 2>/dev/null |
        sed -E 's/tv_sec=([0-9]+), tv_nsec=([0-9]+)/\1 \2/; s/, (-?[0-9]+)\) *=/ms \1/' |
        awk '$1 == "ms" { print $2 } $1 != "ms" { printf "%d\n", $1 * 1000 + $2 / 1e6 }' |
        awk '{ b = $1 < 0 ? "inf" : ($1 < 100 ? "<100" : ($1 < 1000 ? "<1000" : ($1 < 2000 ? "<2000" : ">=2000"))); n[b]++ }
             END { for (k in n) printf "%s: %d  ", k, n[k] }')"
fi

# One call: rings every 2 s, answered at ring 2, 60 s of message.
run_call() {
  "$linesim" call --control "$sock" --number 7135551234 --name "JOHN DOE" --ring-interval 2 \
    --audio "$caller" --timeout 180 >"$work/call.json" 2>"$work/call.err"
}
echo "== one answered call with a 60-second message"
c0=$(cpu_ticks "$vpid"); wakeup_snapshot "$vpid" >"$work/w0"; m0=$(main_wakeups "$vpid"); t0=$(now)
run_call || { echo "call-cost: the call failed" >&2; cat "$work/call.err" >&2; exit 1; }
# The hang-up and the log entry come right after the caller's end.
sleep 2
c1=$(cpu_ticks "$vpid"); wakeup_snapshot "$vpid" >"$work/w1"; m1=$(main_wakeups "$vpid"); t1=$(now)
call_seconds=$(calc "$t1 - $t0" 1)
call_cpu=$(calc "($c1 - $c0) / $hz" 2)
call_wakeups=$(calc "$(wakeups_between "$work/w0" "$work/w1") / ($t1 - $t0)" 1)
call_main=$(calc "($m1 - $m0) / ($t1 - $t0)" 1)
echo "call: $(cat "$work/call.json")"
echo "call CPU: ${call_cpu} s over ${call_seconds} s"
echo "call wake-ups: ${call_wakeups}/s (main thread ${call_main}/s)"
ls "$data/Messages" 2>/dev/null | grep -q '\.wav$' || echo "call-cost: no message was recorded" >&2

if [ "${STRACE:-0}" = 1 ] && command -v strace >/dev/null; then
  echo "== the same call under strace -c -f (CPU figures above are without strace)"
  strace -qq -c -f -p "$vpid" -o "$work/call.strace" &
  spid=$!
  sleep 1
  t0=$(now)
  run_call || true
  sleep 2
  t1=$(now)
  kill -INT "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
  head -n 20 "$work/call.strace"
  polls=$(awk '$NF ~ /^(poll|ppoll|epoll_wait|epoll_pwait|select|pselect6)$/ { n += $4 } END { print n + 0 }' "$work/call.strace")
  echo "poll-family calls: $polls = $(calc "$polls / ($t1 - $t0)" 1)/s"
  echo "strace_call_polls_per_s $(calc "$polls / ($t1 - $t0)" 1)" >>"$results"
fi

echo "== a caller who presses a key during the greeting"
"$linesim" call --control "$sock" --number 7135551234 --name "JOHN DOE" --ring-interval 2 \
  --dtmf "2:5" --hangup-after 6 --timeout 60 >"$work/key.json" 2>&1 || cat "$work/key.json" >&2
sleep 1
# Latencies on the wire: the median of what the proxy measured.
median() { awk -v k="$1" '$1 == k { print $2 }' "$work/events" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
dtmf_ms=$(median dtmf_stop_ms)
cid_ms=$(median cid_log_ms)
echo "touch tone during the greeting -> voice data ended on the wire: ${dtmf_ms:-not seen} ms"
echo "last caller-ID line -> CALL.LOG written: ${cid_ms:-not seen} ms"
[ -n "$dtmf_ms" ] && echo "latency_dtmf_stop_ms $dtmf_ms" >>"$results"
[ -n "$cid_ms" ] && echo "latency_cid_log_ms $cid_ms" >>"$results"

{
  echo "idle_cpu_percent $idle_pct"
  echo "idle_wakeups_per_s $idle_wakeups"
  echo "call_cpu_seconds $call_cpu"
  echo "call_wakeups_per_s $call_wakeups"
  echo "call_main_wakeups_per_s $call_main"
} >>"$results"
