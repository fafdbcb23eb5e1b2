#!/usr/bin/env bash
# The configuration benchmark under Wine: load and list by category for 200 and 2,000 programs in
# 20 categories, with the ratio of the times (target below 12).
set -euo pipefail
source "$(dirname "$0")/run_bench.sh"
run_bench ConfigBench
