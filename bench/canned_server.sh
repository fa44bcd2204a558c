# Sourced by the benchmarks that time tolv against a loopback server: a work folder removed at exit, an
# environment in which neither tolv nor curl reads the user's settings or goes through a proxy (and tolv
# skips its update check), and bench/canned_server.cpp started to answer every request alike.
#   source "$root/bench/canned_server.sh"                                   # sets work
#   start_canned_server REPLY_FILE [CONTENT_ENCODING|-] [CONTENT_TYPE]      # sets base
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work TOLV_NO_UPDATE_NOTICE=1 TOLV_CLI_CONFIG_DIR=$work/config
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  TOLV_API_URL TOLV_API_KEY TOLV_SPACE TOLV_SPACE_ID

start_canned_server() {
  g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"
  "$work/canned_server" "$@" >"$work/port" &
  server_pid=$!
  for ((i = 0; i < 100; i++)); do [[ -s $work/port ]] && break; sleep 0.02; done
  base="http://127.0.0.1:$(head -n1 "$work/port")"
}
