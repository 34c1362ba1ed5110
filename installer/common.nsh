; Names and helpers that the installer and the uninstaller share.

!define PUBLISHER "Tavolinix"
!define APP_EXE "Tavolinix.exe"
!define UNINSTALLER "Uninstall Tavolinix.exe"
; The install's own list: one path relative to the install folder a line,
; UTF-16LE. The uninstaller removes what it names and nothing else.
!define FILE_LIST "installed-files.txt"
; This run's own folder inside the install folder, so that every move of the
; commit is a rename on the same volume: the new files written first
; (staged), the files they replace or drop set aside, the moved-in files a
; rollback takes out, the journal, and the recovery program with its task.
!define RUN_DIR ".setup"
!define STAGING_DIR "${RUN_DIR}\staged"
!define ASIDE_DIR "${RUN_DIR}\aside"
; Written before the first rename of a commit, removed after its last step:
; its presence tells the next run that a commit was interrupted. One line a
; file, in the order of the commit: "D path" a file the new build drops,
; "R path" a file it replaces, "A path" a file it adds; "C" once every file
; is in place.
!define JOURNAL "${RUN_DIR}\journal.txt"
; A leftover that is deleted at the next restart is first renamed into the
; run's folder as "<prefix><pid>-<tick>-<n>" (setup_guard).
!define TRASH_PREFIX ".setup-trash-"
!define SHORTCUT_NAME "Tavolinix.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavolinix"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Tavolinix"

; Exit codes besides 0 (success), 1 (cancelled) and 2 (aborted) of NSIS.
!define EXIT_BAD_FOLDER 3
!define EXIT_FILES_IN_USE 4
!define EXIT_WRITE_FAILED 5
; What deployment tools read as success with a restart pending.
!define EXIT_RESTART_NEEDED 3010

; MoveFileExW flags.
!define MOVEFILE_REPLACE_EXISTING 0x1
!define MOVEFILE_DELAY_UNTIL_REBOOT 0x4
!define MOVEFILE_WRITE_THROUGH 0x8

; Ends the install or uninstall with CODE, logged with its reason.
!macro FAIL CODE MESSAGE
  ${Log} "${MESSAGE} (exit code ${CODE})"
  SetErrorLevel ${CODE}
  Abort "${MESSAGE}"
!macroend

!macro FAIL_WRITE MESSAGE
  !insertmacro FAIL ${EXIT_WRITE_FAILED} "${MESSAGE}"
!macroend

; The shared functions exist twice: NSIS keeps the uninstaller's ("un.")
; apart from the installer's.
; 1 once a list or journal was refused or could not be read (see
; ForEachListedFile).
Var ListUnusable

!macro DEFINE_COMMON_FUNCTIONS UN

; Calls the function at address $R6 once for every line of the list file $R7,
; with the line (no line end) in $R9. The callee stops the walk by setting
; $R3 (cleared here first), which the caller then reads. Uses $R5; the callee
; may use $0-$4.
;
; The recovery program runs as SYSTEM and acts on these names, so each line
; is checked first: the file list holds plain names inside the install
; folder (IsPlainRelative of setup_guard), the journal "C" or a letter, a
; space and such a name. A refused line, or a list that exists but cannot be
; read, stops the walk with $R3 "refused" and sets $ListUnusable to 1:
; nothing may then be taken as "as it was".
Function ${UN}ForEachListedFile
  StrCpy $R3 ""
  ${IfNot} ${FileExists} "$R7"
    Return
  ${EndIf}
  ClearErrors
  FileOpen $R5 "$R7" r
  ${If} ${Errors}
    ${Log} "Could not read $R7."
    StrCpy $ListUnusable 1
    StrCpy $R3 "refused"
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileReadUTF16LE $R5 $R9
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${Do}
      StrCpy $0 $R9 1 -1
      ${If} $0 == "$\n"
      ${OrIf} $0 == "$\r"
        StrCpy $R9 $R9 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $R9 != ""
      Call ${UN}IsListedLineSafe
      ${If} $0 != 1
        ${Log} "Refused the line $\"$R9$\" of $R7: not a plain name inside $INSTDIR."
        StrCpy $ListUnusable 1
        StrCpy $R3 "refused"
        ${Break}
      ${EndIf}
      Call $R6
    ${EndIf}
  ${LoopUntil} $R3 != ""
  FileClose $R5
FunctionEnd

; Sets $0 to 1 when the line $R9 of the list $R7 may be acted on. Uses $1-$2.
Function ${UN}IsListedLineSafe
  StrCpy $1 $R9
  ${If} $R7 == "$INSTDIR\${JOURNAL}"
    StrCpy $0 1
    ${If} $R9 == "C"
      Return
    ${EndIf}
    StrCpy $2 $R9 2
    StrCpy $1 $R9 "" 2
    ${If} $2 != "A "
    ${AndIf} $2 != "R "
    ${AndIf} $2 != "D "
      StrCpy $0 0
      Return
    ${EndIf}
  ${EndIf}
  System::Call '${SETUP_GUARD}::IsPlainRelative(w r1) i.r0 ?u'
FunctionEnd

; Removes the folders above $INSTDIR\$R9 up to the install folder, each only
; when it is empty. Uses $1-$3.
Function ${UN}RemoveEmptyParents
  StrCpy $1 $R9
  ${Do}
    StrLen $2 $1
    ${Do}
      IntOp $2 $2 - 1
      ${If} $2 < 1
        Return
      ${EndIf}
      StrCpy $3 $1 1 $2
    ${LoopUntil} $3 == "\"
    StrCpy $1 $1 $2
    RMDir "$INSTDIR\$1"
  ${Loop}
FunctionEnd

; Sets $0 to 1 when $INSTDIR\$R9 exists and another process holds it, so
; that it cannot be opened for exclusive write; otherwise to 0. Uses $1-$2.
Function ${UN}IsListedFileHeld
  StrCpy $0 0
  ; GENERIC_WRITE, no sharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL.
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\$R9", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r1 ?e'
  Pop $2
  ${If} $1 P= -1
    ; ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND: nothing to hold.
    ${If} $2 <> 2
    ${AndIf} $2 <> 3
      StrCpy $0 1
    ${EndIf}
  ${Else}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

!macroend
