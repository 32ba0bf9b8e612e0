#!/bin/sh
# Runs the given GoogleTest programs once more as the unprivileged user
# nobody, when the tests run as root: the tests that permission bits decide
# (a list that cannot be read, a directory that cannot be written) skip as
# root, who is never stopped by them. As any other user they ran already.
#   run-unprivileged.sh <test program>...
# Left out: MakeInstall.* (writes into the build tree, which belongs to root)
# and BrowserVisit.* (the browser's profile and sandbox are root's).
set -eu
if [ "$(id -u)" != 0 ]; then
  echo "not root: the permission tests ran in the normal run"
  exit 0
fi
scratch=$(mktemp -d /tmp/tyd-unprivileged-XXXXXX)
chmod 0777 "$scratch"
trap 'rm -rf "$scratch"' EXIT
status=0
for program in "$@"; do
  echo "== $program as nobody"
  (cd "$scratch" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
     env HOME="$scratch" "$program" --gtest_brief=1 \
     --gtest_filter='-MakeInstall.*:BrowserVisit.*') || status=1
done
exit $status
