#!/usr/bin/env bash
# A real Prometheus server, on loopback inside the test's namespace with a
# scrape interval of 1 s, scrapes the agent's --listen endpoint: its query
# API returns sentello_up for each machine, and the shipped rules raise
# SentelloMachineSilent once a machine has missed two checks. The endpoint
# listens on loopback when no address is given and answers what it does
# not serve with the right status.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd prometheus curl ss
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
make_namespaces

data=$WORK/data
mkdir "$data"
printf '127.0.0.1;Boucle locale\r\n192.0.2.2;Silencieuse\r\n' >"$data/ips.txt"
start_agent_endpoint "$data"
in_here ss -Hltn | awk '{ print $4 }' | grep -qx '127.0.0.1:9813' || fail "not on loopback: $(in_here ss -Hltn)"

status() { in_here curl -s -o /dev/null -w '%{http_code}' "$@"; }
[[ $(status http://127.0.0.1:9813/metrics) == 200 ]] || fail "GET /metrics"
[[ $(status http://127.0.0.1:9813/) == 404 ]] || fail "GET / is not 404"
[[ $(status -X POST http://127.0.0.1:9813/metrics) == 405 ]] || fail "POST /metrics is not 405"
[[ $(status --http1.0 http://127.0.0.1:9813/-/healthy) == 200 ]] || fail "HTTP/1.0"
head=$(in_here curl -sI http://127.0.0.1:9813/metrics | tr -d '\r')
grep -qi '^content-type: text/plain; version=0.0.4' <<<"$head" || fail "HEAD: $head"
# Several requests on one connection.
[[ $(in_here curl -s -o /dev/null -o /dev/null -w '%{http_code}' http://127.0.0.1:9813/metrics \
     http://127.0.0.1:9813/-/healthy) == 200200 ]] || fail "keep-alive"
echo "endpoint: loopback, /metrics, /-/healthy, 404, 405, HEAD, HTTP/1.0, keep-alive"

cat >"$WORK/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $SOURCE_DIR/deploy/prometheus/sentello-rules.yml
scrape_configs:
  - job_name: sentello
    static_configs:
      - targets: ['127.0.0.1:9813']
YAML
(cd "$WORK" && exec ip netns exec "$HERE" prometheus --config.file="$WORK/prometheus.yml" \
   --storage.tsdb.path="$WORK/tsdb" --web.listen-address=127.0.0.1:9090) >"$WORK/prometheus.log" 2>&1 &
prometheus_pid=$!
cleanup_hooks=("kill $prometheus_pid 2>/dev/null" "${cleanup_hooks[@]}")

query() { in_here curl -sf "http://127.0.0.1:9090/api/v1/query" --data-urlencode "query=$1"; }
# One line per series: its ip and value.
series() { query "$1" | python3 -c '
import json, sys
for r in json.load(sys.stdin)["data"]["result"]:
    print(r["metric"].get("ip", "-"), r["value"][1])' | sort; }
both_up_known() { [[ $(series 'sentello_up{job="sentello"}' 2>/dev/null | wc -l) -eq 2 ]]; }
wait_for 120 both_up_known || { tail -5 "$WORK/prometheus.log"; fail "Prometheus has no sentello_up for both machines"; }
got=$(series 'sentello_up{job="sentello"}')
[[ $got == $'127.0.0.1 1\n192.0.2.2 0' ]] || fail "sentello_up: $got"
echo "Prometheus: sentello_up 1 for 127.0.0.1, 0 for 192.0.2.2"

# A second check (SIGUSR1): 192.0.2.2 has missed two, the rule fires.
firing() { in_here curl -sf http://127.0.0.1:9090/api/v1/alerts | python3 -c '
import json, sys
print(" ".join(sorted(a["labels"]["alertname"] + ":" + a["labels"].get("ip", "") for a in json.load(sys.stdin)["data"]["alerts"] if a["state"] == "firing")))'; }
[[ -z $(firing) ]] || fail "alerts before the second check: $(firing)"
kill -USR1 "$agent_pid"
wait_for 120 bash -c "[[ \$(ip netns exec $HERE curl -sf http://127.0.0.1:9813/metrics | grep -c 'sentello_silent_checks.* 2') -eq 1 ]]" \
  || fail "no second check"
is_firing() { [[ $(firing) == "SentelloMachineSilent:192.0.2.2" ]]; }
wait_for 120 is_firing || fail "alerts: '$(firing)'"
echo "PASS: Prometheus scrapes the agent and SentelloMachineSilent fires for 192.0.2.2 after two checks"
