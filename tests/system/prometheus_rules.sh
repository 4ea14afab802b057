#!/usr/bin/env bash
# The shipped Prometheus files: promtool accepts the alert rules and the
# scrape example, and the rules' unit tests pass.
source "$(dirname "$0")/lib/common.sh"
need_cmd promtool
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
cd "$SOURCE_DIR/deploy/prometheus"
promtool check rules sentello-rules.yml || fail "promtool check rules"
promtool test rules sentello-rules.test.yml || fail "promtool test rules"
promtool check config --syntax-only scrape-example.yml || fail "promtool check config"
echo "PASS: rules checked and tested, scrape example accepted"
