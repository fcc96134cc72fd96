#!/bin/bash
# scripts/demo on a PATH without terraform or tofu: one clear line on standard error, nothing
# else, and a non-zero exit status.
demo=$1
out=$(env PATH=/nonexistent /bin/bash "$demo" 2>&1)
rc=$?
expected="demo: no terraform or tofu found on PATH; install Terraform 0.13 or later (or OpenTofu) and run again"
if [ "$rc" -eq 0 ] || [ "$out" != "$expected" ]; then
  echo "unexpected: exit $rc, output:"
  echo "$out"
  exit 1
fi
echo "demo without terraform: exit $rc with the one line"
