#!/usr/bin/env bash
# The XML benchmark under Wine: load and write of about 1 MB and 10 MB.
set -euo pipefail
source "$(dirname "$0")/run_bench.sh"
run_bench KXmlBench
