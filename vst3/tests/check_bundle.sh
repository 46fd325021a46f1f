#!/bin/sh
# Checks the bundle layout hosts expect and that moduleinfo.json is strict JSON holding only
# the fields the format defines, with the factory's values.
# usage: check_bundle.sh <bundle folder> <module path inside Contents> <processor CID> <controller CID>
#        <project version>
set -eu
bundle=$1 module=$2 processor=$3 controller=$4 version=$5
test -f "$bundle/Contents/$module" || { echo "missing module $bundle/Contents/$module" >&2; exit 1; }
test -d "$bundle/Contents/Resources" || { echo "missing Resources" >&2; exit 1; }
python3 - "$bundle/Contents/Resources/moduleinfo.json" "$processor" "$controller" "$version" <<'PY'
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    assert len(keys) == len(set(keys)), "duplicate key in %s" % keys
    return dict(pairs)
info = json.load(open(sys.argv[1]), object_pairs_hook=no_duplicates)
assert set(info) <= {"Name", "Version", "Factory Info", "Compatibility", "Classes"}, info.keys()
assert info["Name"] == "korvo-yawpa" and info["Version"] == sys.argv[4], info["Version"]
fi = info["Factory Info"]
assert fi["Vendor"] == "Korvo.DIGITAL"
assert set(fi["Flags"]) <= {"Unicode", "Classes Discardable", "Component Non Discardable"}
assert fi["Flags"]["Unicode"] is True
allowed = {"CID", "Category", "Name", "Vendor", "Version", "SDKVersion", "Sub Categories",
           "Class Flags", "Cardinality", "Snapshots"}
classes = info["Classes"]
assert [c["Name"] for c in classes] == ["Yawpa", "Yawpa Controller"]
assert [c["CID"] for c in classes] == sys.argv[2:4], [c["CID"] for c in classes]
for c in classes:
    assert set(c) <= allowed, c.keys()
    assert len(c["CID"]) == 32 and c["CID"] == c["CID"].upper()
    int(c["CID"], 16)
    assert c["Cardinality"] == 2147483647
    assert c["Version"] == sys.argv[4], c["Version"]
assert classes[0]["Category"] == "Audio Module Class" and classes[0]["Class Flags"] == 1
assert classes[0]["Sub Categories"] == ["Fx", "Filter"]
assert classes[1]["Category"] == "Component Controller Class" and classes[1]["Class Flags"] == 0
print("bundle and moduleinfo.json ok")
PY
