#!/usr/bin/env bash
# Feeds the command driver a few calls and compares its lines with what the page would get.
set -euo pipefail
driver=$1
actual=$(printf '%s\n' \
  '{"cmd":"settings","args":{}}' \
  '{"cmd":"Settings"}' \
  '{"cmd":"save_connection","args":{"connection":["https://api.test/","https://dash.test","key","qvt_live_x","","","m"]}}' \
  '{"cmd":"settings"}' \
  '{"cmd":"open_dashboard"}' \
  '{"cmd":"byok_chat","args":{"question":"q","history":[],"events":"$channel"}}' \
  '{"cmd":"open_website"}' \
  '{"cmd":"hosted_chat","args":{"gameId":"g","conversationId":null}}' \
  | "$driver" --site https://maker.test --no-browser)
expected='{"ok":{"connected":false}}
{"error":"Command Settings not found"}
{"ok":null}
{"ok":{"base":"https://api.test","connected":true,"dashboard":"https://dash.test","mode":"key","model":"m"}}
{"opened":"https://dash.test/settings/desktop"}
{"error":"Could not open browser"}
{"error":"Invalid BYOK request"}
{"opened":"https://maker.test/"}
{"error":"Could not open website"}
{"error":"invalid args `question` for command `hosted_chat`: command hosted_chat missing required key question"}'
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "kolva-invoke: 10 lines as expected"
