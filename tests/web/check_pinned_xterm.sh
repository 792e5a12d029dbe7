#!/bin/sh
# The copy of xterm.js in web/vendor/xterm (what the build puts into the page, with
# no network) is the npm package web/package-lock.json locks, file for file, and
# web/vendor/xterm/VERSION names its version. Needs web/node_modules (scripts/deps
# runs npm ci); without it the check is skipped (exit 77).
set -eu
web=$1/web
package=$web/node_modules/@xterm/xterm
if [ ! -f "$package/package.json" ]; then
  echo "SKIPPED LOUDLY: web/node_modules is missing (scripts/deps runs npm ci in web/)"
  exit 77
fi
status=0
locked=$(node -p "require('$web/package-lock.json').packages['node_modules/@xterm/xterm'].version")
installed=$(node -p "require('$package/package.json').version")
pinned=$(cat "$web/vendor/xterm/VERSION")
if [ "$locked" != "$installed" ] || [ "$locked" != "$pinned" ]; then
  echo "xterm versions differ: locked $locked, installed $installed, pinned copy $pinned"
  status=1
fi
for pair in lib/xterm.js:xterm.js css/xterm.css:xterm.css LICENSE:LICENSE; do
  from=${pair%%:*}
  to=${pair#*:}
  if ! cmp -s "$package/$from" "$web/vendor/xterm/$to"; then
    echo "web/vendor/xterm/$to is not the locked package's $from: copy it again (cp $package/$from web/vendor/xterm/$to)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "web/vendor/xterm is @xterm/xterm $locked as locked"
exit $status
