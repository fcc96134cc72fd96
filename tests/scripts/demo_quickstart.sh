#!/bin/bash
# scripts/demo on what this build made, its output captured (so not a terminal): it succeeds,
# passes -no-color to Terraform, and writes no colour code at all.
demo=$1
out=$("$demo" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne 0 ]; then
  echo "demo_quickstart: the demo failed with exit status $rc"
  exit 1
fi
if printf '%s' "$out" | grep -q $'\033'; then
  echo "demo_quickstart: the output holds colour codes although it is not a terminal"
  exit 1
fi
if ! printf '%s' "$out" | grep -q '^demo: done'; then
  echo "demo_quickstart: the demo did not say it was done"
  exit 1
fi
