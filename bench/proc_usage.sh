#!/usr/bin/env bash
# What a process costs while it runs, from /proc: processor time and wake-ups. Sourced by the
# window benchmarks.

# Processor ticks (user + system, all threads) process $1 has used so far.
proc_cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Nanoseconds all threads of process $1 have run so far (the scheduler's count, far finer than
# the ticks above).
proc_run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d", n}'; }

# Context switches of all threads of process $1 so far: each voluntary one is a sleep the
# process woke from, each involuntary one a wake-up the scheduler cut short.
proc_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n + 0}'
}

# The share of one core process $1 uses over the next $2 seconds, in per cent.
proc_cpu_percent() {
  local before after t0 t1 hz
  hz=$(getconf CLK_TCK)
  before=$(proc_cpu_ticks "$1")
  t0=$(date +%s.%N)
  sleep "$2"
  after=$(proc_cpu_ticks "$1")
  t1=$(date +%s.%N)
  awk -v c=$((after - before)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN {printf "%.2f", 100 * c / hz / (t1 - t0)}'
}

# Wake-ups a second of process $1 over the next $2 seconds.
proc_wakeups_per_second() {
  local before after t0 t1
  before=$(proc_switches "$1")
  t0=$(date +%s.%N)
  sleep "$2"
  after=$(proc_switches "$1")
  t1=$(date +%s.%N)
  awk -v n=$((after - before)) -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.1f", n / (t1 - t0)}'
}

# The median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Processor time in nanoseconds that process $1 (all its threads) has used so far, from the
# scheduler's own accounting: finer than the clock ticks for a process that uses little.
proc_cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d\n", n}'
}
