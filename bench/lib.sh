# Shared by the benchmarks: pinning to one core and the best of $runs runs.
# The caller sets runs (how many runs) and prog (the name its messages begin with).

pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-0}")
fi

# best_of COMMAND...: runs it $runs times; prints the shortest wall time and the smallest CPU
# time (user + system), in seconds.
best_of() {
    local best_wall="" best_cpu="" line wall user sys
    for ((i = 0; i < runs; i++)); do
        line=$({
            TIMEFORMAT='%R %U %S'
            time "${pin[@]}" "$@" >/dev/null 2>&1
        } 2>&1) || {
            echo "$prog: failed: $*" >&2
            exit 1
        }
        read -r wall user sys <<<"$line"
        best_wall=$(awk -v a="$best_wall" -v b="$wall" 'BEGIN { print (a == "" || b < a) ? b : a }')
        best_cpu=$(awk -v a="$best_cpu" -v b="$user" -v c="$sys" \
            'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
    done
    echo "$best_wall $best_cpu"
}
