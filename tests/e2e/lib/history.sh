# Sourced by the end-to-end tests that give a file a version history.
# conflicted_history RECORD OLDER NEWER CONFLICT prints a history record (the value of a file's
# user.morv.history attribute) with two versions, OLDER created and NEWER edited from it and
# current, and an open conflict CONFLICT between them.
conflicted_history() {
  local record=$1 older=$2 newer=$3 conflict=$4
  key() { # 32 copies of one number, as a JSON array
    local out="" i
    for ((i = 0; i < 32; i++)); do out+="${out:+,}$1"; done
    printf '[%s]' "$out"
  }
  version() { # id parents provenance timestamp person content
    printf '{"id":"%s","record_id":"%s","parents":%s,"actor":{"person":%s,"device":%s},' \
      "$1" "$record" "$2" "$(key "$5")" "$(key 2)"
    printf '"timestamp_ms":%s,"content_hash":%s,"metadata_hash":%s,"provenance":"%s"}' \
      "$4" "$(key "$6")" "$(key 4)" "$3"
  }
  printf '{"schema_version":1,"record_id":"%s","total_versions":2,' "$record"
  printf '"versions_truncated":false,"heads":["%s"],"versions":[%s,%s],' "$newer" \
    "$(version "$older" '[]' Create 1700000000000 1 3)" \
    "$(version "$newer" "[\"$older\"]" Edit 1700086400000 5 7)"
  printf '"conflicts_truncated":false,"conflicts":[{"id":"%s","record_id":"%s",' "$conflict" \
    "$record"
  printf '"versions":["%s","%s"],"status":"Open","resolution":null}]}' "$older" "$newer"
}
