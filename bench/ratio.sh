# shellcheck shell=bash
# Sourced by the benchmarks: ratio JSON VOKT MIN BAR prints, from hyperfine's exported JSON,
# the two commands' mean times and the ratio of their means and of their medians.
ratio() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
v, m = r[sys.argv[2]], r[sys.argv[3]]
print(f"{sys.argv[2]}: {v['mean']*1000:.0f} ms, {sys.argv[3]}: {m['mean']*1000:.0f} ms: "
      f"ratio {v['mean']/m['mean']:.3f}x mean, {v['median']/m['median']:.3f}x median "
      f"(bar: {sys.argv[4]})")
PY
}
