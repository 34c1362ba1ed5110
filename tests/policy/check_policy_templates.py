#!/usr/bin/env python3
"""Checks the policy templates against the values the host reads.

host/common/policy_settings.h is the one table of the values under
HKLM\\SOFTWARE\\Policies\\Tavolinix. This checks that:
- policy/Tavolinix.admx and policy/en-US/Tavolinix.adml are well-formed and
  every string and presentation the ADMX names exists in the ADML;
- every value of the table has a policy and every policy a value of the
  table, with the same name, type (REG_DWORD: a decimal element) and range,
  and the ADML's default and explanation give the table's default and range;
- no host source reads under the Policies key except through the table: no
  other file spells the key, and no registry read beside kPolicyKeyPath
  names its value with a literal.
Then it shows, on altered copies, that each of these faults is caught.
Exits 1 on any problem, naming it.
"""
import pathlib
import re
import sys
from xml.etree import ElementTree

ROOT = pathlib.Path(__file__).resolve().parents[2]
HEADER = ROOT / "host" / "common" / "policy_settings.h"
ADMX = ROOT / "policy" / "Tavolinix.admx"
ADML = ROOT / "policy" / "en-US" / "Tavolinix.adml"
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
POLICY_KEY = r"Software\Policies\Tavolinix"
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".rc", ".nsh", ".nsi")
SOURCE_ROOTS = ("host", "msi_actions", "watchdog", "installer")
REGISTRY_READS = re.compile(r"\b(RegGetValueW|RegQueryValueExW|RegGetValueA|RegQueryValueExA)\s*\(")


def settings_of_header(text: str) -> dict:
    """{name: (minimum, maximum, default)} of the settings that
    kPolicyDwordSettings lists."""
    declared = {}
    for constant, name, minimum, maximum, default in re.findall(
            r"PolicyDwordSetting\s+(k\w+)\s*\{\s*L\"(\w+)\"\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\}", text):
        declared[constant] = (name, int(minimum), int(maximum), int(default))
    listed = re.search(r"kPolicyDwordSettings\[\]\s*=\s*\{([^}]*)\}", text)
    if not listed:
        return {}
    return {declared[c][0]: declared[c][1:] for c in re.findall(r"k\w+", listed.group(1)) if c in declared}


def template_problems(admx_text: str, adml_text: str, settings: dict) -> list:
    problems = []
    try:
        admx = ElementTree.fromstring(admx_text)
        adml = ElementTree.fromstring(adml_text)
    except ElementTree.ParseError as error:
        return [f"a template is not well-formed XML: {error}"]
    strings = {s.get("id"): s.text or "" for s in adml.iterfind(".//p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind(".//p:presentationTable/p:presentation", NS)}
    for element in admx.iter():
        for attribute in element.attrib.values():
            for kind, ref in re.findall(r"\$\((string|presentation)\.(\w+)\)", attribute):
                if ref not in (strings if kind == "string" else presentations):
                    problems.append(f"the ADMX names $({kind}.{ref}), which the ADML lacks")
    seen = set()
    for policy in admx.iterfind(".//p:policies/p:policy", NS):
        name = policy.get("name")
        if policy.get("key") != POLICY_KEY or policy.get("class") != "Machine":
            problems.append(f"policy {name}: not a machine policy under {POLICY_KEY}")
        elements = list(policy.find("p:elements", NS) or [])
        if len(elements) != 1 or elements[0].tag != f"{{{NS['p']}}}decimal" \
                or elements[0].get("storeAsText") == "true":
            problems.append(f"policy {name}: not one REG_DWORD (decimal) value")
            continue
        value = elements[0]
        value_name = value.get("valueName")
        seen.add(value_name)
        if value_name not in settings:
            problems.append(f"policy {name} sets {value_name}, which the host does not read")
            continue
        minimum, maximum, default = settings[value_name]
        if (int(value.get("minValue", 0)), int(value.get("maxValue", 0))) != (minimum, maximum):
            problems.append(f"policy {name}: range {value.get('minValue')}..{value.get('maxValue')}, "
                            f"the host reads {minimum}..{maximum}")
        box = presentations.get(value.get("id"))
        boxes = [] if box is None else [b for b in box if b.get("refId") == value.get("id")]
        if not boxes or boxes[0].get("defaultValue") != str(default):
            problems.append(f"policy {name}: the ADML's default is not {default}")
        explanation = strings.get(re.sub(r"^\$\(string\.(\w+)\)$", r"\1", policy.get("explainText", "")), "")
        if f"Default: {default}" not in explanation or str(maximum) not in explanation:
            problems.append(f"policy {name}: the explanation does not give the default {default} "
                            f"and the range up to {maximum}")
    for missing in sorted(set(settings) - seen):
        problems.append(f"the host reads {missing}, which no policy sets")
    return problems


def source_problems(files: dict) -> list:
    """files: {relative path: text} of the host's sources."""
    problems = []
    spelled = re.compile(r"Policies\\+Tavolinix", re.IGNORECASE)
    for path, text in sorted(files.items()):
        if path.endswith("policy_settings.h") or path.startswith("policy/"):
            continue
        if spelled.search(text):
            problems.append(f"{path} spells the Policies key itself instead of kPolicyKeyPath")
        if "kPolicyKeyPath" not in text:
            continue
        for call in REGISTRY_READS.finditer(text):
            arguments = text[call.end():text.find(";", call.end())]
            if re.search(r'L"[^"]*"', arguments):
                problems.append(f"{path} reads a policy value named by a literal: "
                                f"{call.group(0)}{arguments.strip()[:60]}")
    return problems


def host_sources() -> dict:
    files = {}
    for folder in SOURCE_ROOTS:
        for path in (ROOT / folder).rglob("*"):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                files[str(path.relative_to(ROOT))] = path.read_text(encoding="utf-8", errors="replace")
    return files


def self_test(header: str, admx: str, adml: str) -> list:
    """Each fault of the table, on altered copies, must be found."""
    settings = settings_of_header(header)
    faults = [
        ("a range that differs", lambda a, l, h: (a.replace('maxValue="600"', 'maxValue="900"'), l, h)),
        ("a policy the host does not read",
         lambda a, l, h: (a.replace('valueName="RestartLimit"', 'valueName="RestartCount"'), l, h)),
        ("a value without a policy",
         lambda a, l, h: (a, l, h.replace("kRestartLimit, kRestartWindowMinutes",
                                          "kRestartLimit, kRestartWindowMinutes, kExtra")
                          + '\ninline constexpr PolicyDwordSetting kExtra{L"Extra", 0, 1, 0};\n')),
        ("a default that differs", lambda a, l, h: (a, l.replace('defaultValue="30"', 'defaultValue="40"'), h)),
        ("a string the ADML lacks",
         lambda a, l, h: (a, l.replace('<string id="Recovery">', '<string id="Recovered">'), h)),
        ("a template that is not well-formed", lambda a, l, h: (a.replace("</policies>", ""), l, h)),
        ("a string value in place of a DWORD",
         lambda a, l, h: (a.replace('<decimal id="RestartLimit"', '<decimal storeAsText="true" id="RestartLimit"'), l, h)),
    ]
    problems = []
    for what, alter in faults:
        altered_admx, altered_adml, altered_header = alter(admx, adml, header)
        if not template_problems(altered_admx, altered_adml, settings_of_header(altered_header)):
            problems.append(f"self-test: {what} went unnoticed")
    literal_read = {"watchdog/policy.cpp": 'RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"HangSeconds", '
                                          'RRF_RT_REG_DWORD, nullptr, &value, &size);'}
    spelled_key = {"watchdog/policy.cpp": 'const wchar_t kKey[] = L"SOFTWARE\\\\Policies\\\\Tavolinix";'}
    for what, files in (("a literal value name", literal_read), ("the key spelled out", spelled_key)):
        if not source_problems(files):
            problems.append(f"self-test: {what} in a source went unnoticed")
    if not settings:
        problems.append("self-test: no settings read from the header")
    return problems


def main() -> int:
    header = HEADER.read_text(encoding="utf-8")
    admx = ADMX.read_text(encoding="utf-8")
    adml = ADML.read_text(encoding="utf-8")
    settings = settings_of_header(header)
    problems = [] if settings else [f"{HEADER}: no settings found in kPolicyDwordSettings"]
    problems += template_problems(admx, adml, settings)
    problems += source_problems(host_sources())
    problems += self_test(header, admx, adml)
    for problem in problems:
        print(f"FAIL  {problem}")
    print(f"policy templates: {len(settings)} values, " + ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
