; The commit: either every file of the new build is in place or the earlier
; install is exactly as it was. Windows refuses to replace a file that is
; open or mapped as an image, but lets it be renamed: each existing target is
; set aside into the run's folder, then the staged file is moved in. On any
; failure everything moved in goes back to the staging folder and every file
; set aside comes back. Dropped files are set aside like replaced ones and
; deleted with the run's folder once the commit is complete.
;
; The journal (common.nsh) is written before the first rename; the rollback
; reads it, so the same code undoes a failed commit of this run and one that
; an earlier run left when it was killed.

; The file a move takes, the place it moves to (both relative to the install
; folder), and the Windows error of a refused move.
Var MoveFrom
Var MoveTo
Var MoveError
; The file of the journal line being committed or rolled back.
Var CommitPath
; 1 when a rollback could not put every file back.
Var RollBackIncomplete
Var JournalHandle

!define ERROR_ACCESS_DENIED 5
!define ERROR_SHARING_VIOLATION 32
!define ERROR_DISK_FULL 112

!macro DEFINE_COMMIT_FUNCTIONS UN

; Sets $1 to the folder part of the relative path $1 ("" for none). Uses $2-$3.
Function ${UN}ParentOfPath
  StrLen $2 $1
  ${Do}
    IntOp $2 $2 - 1
    ${If} $2 < 0
      StrCpy $1 ""
      Return
    ${EndIf}
    StrCpy $3 $1 1 $2
  ${LoopUntil} $3 == "\"
  StrCpy $1 $1 $2
FunctionEnd

; Renames $MoveFrom to $MoveTo, making $MoveTo's folders; never replaces a
; file. Sets $0 to non-zero on success, else to 0 with the error in
; $MoveError. Uses $1-$3.
Function ${UN}MoveInInstallFolder
  StrCpy $1 $MoveTo
  Call ${UN}ParentOfPath
  ${If} $1 != ""
    CreateDirectory "$INSTDIR\$1"
  ${EndIf}
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\$MoveFrom", w "$INSTDIR\$MoveTo", i ${MOVEFILE_WRITE_THROUGH}) i.r0 ?e'
  Pop $MoveError
FunctionEnd

; Takes the moved-in $CommitPath out of place, back into the staging folder
; (a retry moves it in again). Renaming works even while something maps it.
Function ${UN}TakeOutMovedInFile
  StrCpy $MoveFrom $CommitPath
  StrCpy $MoveTo "${STAGING_DIR}\$CommitPath"
  ${If} ${FileExists} "$INSTDIR\$MoveTo"
    StrCpy $MoveTo "${RUN_DIR}\removed\$CommitPath"
  ${EndIf}
  Call ${UN}MoveInInstallFolder
  ${If} $0 = 0
    ${Log} "Could not take $INSTDIR\$CommitPath out of place (error $MoveError)."
    StrCpy $RollBackIncomplete 1
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile over the journal: undoes one line. Safe to
; run again on a line already undone.
Function ${UN}RollBackJournalLine
  StrCpy $4 $R9 1
  StrCpy $CommitPath $R9 "" 2
  ${If} $4 == "A"
    ${If} ${FileExists} "$INSTDIR\$CommitPath"
      Call ${UN}TakeOutMovedInFile
    ${EndIf}
    StrCpy $R9 $CommitPath
    Call ${UN}RemoveEmptyParents
    Return
  ${EndIf}
  ${If} $4 == "C"
    Return
  ${EndIf}
  ; "R" and "D" without a set-aside copy: never set aside, the earlier file
  ; is still in place (an "R" file's staged copy is then still staged). A
  ; set-aside copy that is gone while the file was moved on is lost (a
  ; delete at restart took it): never "as it was".
  ${IfNot} ${FileExists} "$INSTDIR\${ASIDE_DIR}\$CommitPath"
    ${If} $4 == "R"
    ${AndIf} ${FileExists} "$INSTDIR\${STAGING_DIR}\$CommitPath"
      Return
    ${EndIf}
    ${If} $4 == "D"
    ${AndIf} ${FileExists} "$INSTDIR\$CommitPath"
      Return
    ${EndIf}
    ${Log} "The earlier $INSTDIR\$CommitPath is missing from $INSTDIR\${ASIDE_DIR}: it cannot be put back."
    StrCpy $RollBackIncomplete 1
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\$CommitPath"
    Call ${UN}TakeOutMovedInFile
  ${EndIf}
  StrCpy $MoveFrom "${ASIDE_DIR}\$CommitPath"
  StrCpy $MoveTo $CommitPath
  Call ${UN}MoveInInstallFolder
  ${If} $0 = 0
    ${Log} "Could not put back $INSTDIR\$CommitPath (error $MoveError)."
    StrCpy $RollBackIncomplete 1
  ${Else}
    ${Log} "Put back $INSTDIR\$CommitPath."
  ${EndIf}
FunctionEnd

; Puts the earlier install back as the journal describes it. When every
; file is back the journal goes; otherwise it stays, with
; $RollBackIncomplete 1, for the next run and the recovery at system start.
Function ${UN}RollBackCommit
  ${Log} "Rolling back: putting the earlier install of $INSTDIR back."
  StrCpy $RollBackIncomplete 0
  StrCpy $ListUnusable 0
  StrCpy $R7 "$INSTDIR\${JOURNAL}"
  GetFunctionAddress $R6 ${UN}RollBackJournalLine
  Call ${UN}ForEachListedFile
  ${If} $ListUnusable = 1
    StrCpy $RollBackIncomplete 1
  ${EndIf}
  ${If} $RollBackIncomplete = 1
    ${Log} "The rollback is incomplete: the journal stays for the next run."
    Return
  ${EndIf}
  Delete "$INSTDIR\${JOURNAL}"
  ${Log} "Rolled back: the earlier install is as it was."
FunctionEnd

; Deletes the run's folder. A set-aside file that something still maps (a
; program started between the check and the commit) is renamed to a name no
; later run reuses and deleted at the next restart under that name (see
; setup_guard/restart_deletes.h), which sets the reboot flag (exit 3010). The
; recovery program leaves its own running file to un.RemoveOwnFile.
Function ${UN}ClearRunDir
  StrCpy $R8 0
  ${ForEach} $R5 1 3 + 1
    ${If} $R5 = 1
      StrCpy $R4 "$INSTDIR\${STAGING_DIR}"
    ${ElseIf} $R5 = 2
      StrCpy $R4 "$INSTDIR\${ASIDE_DIR}"
    ${Else}
      StrCpy $R4 "$INSTDIR\${RUN_DIR}\removed"
    ${EndIf}
    System::Call '${SETUP_GUARD}::RemoveTreeOrTrash(w R4, w "$INSTDIR\${RUN_DIR}") i.r0 ?u'
    ${If} $0 <> 0
      StrCpy $R8 1
    ${EndIf}
  ${Next}
  Delete "$INSTDIR\${RECOVERY_TASK_XML}"
  ; Leftovers of an earlier run that nothing maps any more.
  Delete "$INSTDIR\${RUN_DIR}\${TRASH_PREFIX}*"
  ${If} $EXEPATH != "$INSTDIR\${RECOVERY_EXE}"
    System::Call '${SETUP_GUARD}::DeleteOrTrash(w "$INSTDIR\${RECOVERY_EXE}", w "$INSTDIR\${RUN_DIR}", w .r1, i ${NSIS_MAX_STRLEN}) i.r0 ?u'
    ${If} $0 <> 0
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  RMDir "$INSTDIR\${RUN_DIR}"
  ${If} $R8 = 1
    SetRebootFlag true
    ; A folder is deleted at the restart only when empty by then: its name
    ; may be registered, unlike a file's.
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${RUN_DIR}", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT}) i'
    ${Log} "Files of $INSTDIR\${RUN_DIR} are in use: renamed to names of this run, they are deleted at the next restart."
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile over the journal.
Function ${UN}FindCommittedMark
  ${If} $R9 == "C"
    StrCpy $R3 "C"
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile over the journal: the folders that only a
; dropped file used go with it.
Function ${UN}RemoveFoldersOfDroppedFile
  StrCpy $4 $R9 1
  ${If} $4 == "D"
    StrCpy $R9 $R9 "" 2
    Call ${UN}RemoveEmptyParents
  ${EndIf}
FunctionEnd

; The last steps of a completed commit: the journal goes, then the task,
; then the set-aside files.
Function ${UN}FinishCommit
  StrCpy $R7 "$INSTDIR\${JOURNAL}"
  GetFunctionAddress $R6 ${UN}RemoveFoldersOfDroppedFile
  Call ${UN}ForEachListedFile
  Delete "$INSTDIR\${JOURNAL}"
  Call ${UN}RemoveRecoveryTask
  Call ${UN}ClearRunDir
FunctionEnd

; Every run of the installer or uninstaller first puts right what an
; interrupted run left: a commit without its "C" line is rolled back, one
; with it is finished, a run's folder without a journal is cleared. Sets
; $RollBackIncomplete to 1 when the earlier install could not be put back.
Function ${UN}RecoverInterruptedCommit
  StrCpy $RollBackIncomplete 0
  ${IfNot} ${FileExists} "$INSTDIR\${RUN_DIR}\*.*"
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${JOURNAL}"
    StrCpy $ListUnusable 0
    StrCpy $R7 "$INSTDIR\${JOURNAL}"
    GetFunctionAddress $R6 ${UN}FindCommittedMark
    Call ${UN}ForEachListedFile
    ; A journal that cannot be read or holds a refused line tells nothing
    ; of what was moved: every set-aside file stays, for a person to see.
    ${If} $ListUnusable = 1
      ${Log} "The journal of the interrupted upgrade of $INSTDIR cannot be used: nothing is moved, and the set-aside files stay in $INSTDIR\${ASIDE_DIR}."
      StrCpy $RollBackIncomplete 1
      Return
    ${EndIf}
    ${If} $R3 == "C"
      ${Log} "An upgrade of $INSTDIR was interrupted after its commit: finishing it."
      Call ${UN}FinishCommit
      Return
    ${EndIf}
    ${Log} "An upgrade of $INSTDIR was interrupted during its commit."
    Call ${UN}RollBackCommit
    ${If} $RollBackIncomplete = 1
      Return
    ${EndIf}
  ${EndIf}
  Call ${UN}RemoveRecoveryTask
  Call ${UN}ClearRunDir
FunctionEnd

!macroend

; Test-only builds: before the last steps of a completed commit the
; installer creates the file TAVOLINIX_TEST_PAUSE_BEFORE_FINISH and waits
; until the test has deleted it (the test maps a set-aside file meanwhile).
!macro TEST_PAUSE_BEFORE_FINISH
  !ifdef TAVOLINIX_TEST_PAUSE_BEFORE_FINISH
    FileOpen $0 "${TAVOLINIX_TEST_PAUSE_BEFORE_FINISH}" w
    FileClose $0
    ${DoWhile} ${FileExists} "${TAVOLINIX_TEST_PAUSE_BEFORE_FINISH}"
      Sleep 100
    ${Loop}
  !endif
!macroend

!macro JOURNAL_SHIPPED_FILE REL SOURCE
  StrCpy $R9 "${REL}"
  Call JournalShippedFile
!macroend

Function JournalShippedFile
  ${If} ${FileExists} "$INSTDIR\$R9"
    FileWriteUTF16LE $JournalHandle "R $R9$\r$\n"
  ${Else}
    FileWriteUTF16LE $JournalHandle "A $R9$\r$\n"
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile over the earlier list.
Function JournalDroppedFile
  ${IfNot} ${FileExists} "$INSTDIR\${STAGING_DIR}\$R9"
  ${AndIf} ${FileExists} "$INSTDIR\$R9"
    FileWriteUTF16LE $JournalHandle "D $R9$\r$\n"
  ${EndIf}
FunctionEnd

; The dropped files first, then the new build's files with the uninstaller
; and the list last: a commit stopped part-way leaves the earlier list.
Function WriteJournal
  StrCpy $ListUnusable 0
  ClearErrors
  FileOpen $JournalHandle "$INSTDIR\${JOURNAL}" w
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write $INSTDIR\${JOURNAL}."
  ${EndIf}
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 JournalDroppedFile
  Call ForEachListedFile
  ClearErrors
  !insertmacro FOR_EACH_SHIPPED_FILE JOURNAL_SHIPPED_FILE
  StrCpy $R9 "${UNINSTALLER}"
  Call JournalShippedFile
  StrCpy $R9 "${FILE_LIST}"
  Call JournalShippedFile
  ; On the disk before the first rename: after a power cut no rename may be
  ; there without its journal.
  System::Call 'kernel32::FlushFileBuffers(p $JournalHandle) i.r0'
  FileClose $JournalHandle
  ${If} ${Errors}
  ${OrIf} $0 = 0
  ${OrIf} $ListUnusable = 1
    !insertmacro FAIL_WRITE "Could not write $INSTDIR\${JOURNAL}."
  ${EndIf}
  ${Log} "Wrote the journal $INSTDIR\${JOURNAL}."
FunctionEnd

Function MarkCommitted
  FileOpen $0 "$INSTDIR\${JOURNAL}" a
  FileSeek $0 0 END
  FileWriteUTF16LE $0 "C$\r$\n"
  System::Call 'kernel32::FlushFileBuffers(p r0) i'
  FileClose $0
  ${Log} "Wrote the commit mark to $INSTDIR\${JOURNAL}."
FunctionEnd

; A rename is only an entry of its folder: after a power cut NTFS may have
; the commit's renames but not the new files' data, and the recovery would
; finish a commit whose files read as zeros. So the staged files, the
; recovery program and its task's definition reach the disk before the
; journal names them. (MOVEFILE_WRITE_THROUGH waits only for copies across
; volumes, never for a rename.)
Function FlushBeforeJournal
  System::Call '${SETUP_GUARD}::FlushFolderFiles(w "$INSTDIR\${STAGING_DIR}") i.r0 ?u'
  System::Call '${SETUP_GUARD}::FlushOneFile(w "$INSTDIR\${RECOVERY_EXE}") i.r1 ?u'
  System::Call '${SETUP_GUARD}::FlushOneFile(w "$INSTDIR\${RECOVERY_TASK_XML}") i.r2 ?u'
  ${If} $0 < 0
  ${OrIf} $1 <> 1
  ${OrIf} $2 <> 1
    !insertmacro FAIL_WRITE "Could not flush the staged files to the disk."
  ${EndIf}
  ${Log} "Flushed the $0 staged files, the recovery program and its task's definition to the disk."
FunctionEnd

; Every file in place, and the folders' entries with them (flushing a file
; on NTFS writes its log, renames included), before "C" says the commit is
; complete.
Function FlushBeforeCommitMark
  System::Call '${SETUP_GUARD}::FlushFolderFiles(w "$INSTDIR") i.r0 ?u'
  ${If} $0 < 0
    !insertmacro FAIL_WRITE "Could not flush the files of $INSTDIR to the disk."
  ${EndIf}
  ${Log} "Flushed the $0 files of $INSTDIR to the disk before the commit mark."
FunctionEnd

; Moves the staged $CommitPath into place. Sets $0 and $MoveError as
; MoveInInstallFolder does. Test-only builds: TAVOLINIX_TEST_FAIL_MOVE names
; a file whose move fails as on a full disk; before moving the one that
; TAVOLINIX_TEST_PAUSE_BEFORE_MOVE names, the installer writes the marker file
; TAVOLINIX_TEST_PAUSE_MARKER and waits until it is killed.
Function MoveStagedFileIn
  !ifdef TAVOLINIX_TEST_PAUSE_BEFORE_MOVE
    ${If} $CommitPath == "${TAVOLINIX_TEST_PAUSE_BEFORE_MOVE}"
      FileOpen $0 "${TAVOLINIX_TEST_PAUSE_MARKER}" w
      FileClose $0
      ${Do}
        Sleep 1000
      ${Loop}
    ${EndIf}
  !endif
  !ifdef TAVOLINIX_TEST_FAIL_MOVE
    ${If} $CommitPath == "${TAVOLINIX_TEST_FAIL_MOVE}"
      StrCpy $0 0
      StrCpy $MoveError ${ERROR_DISK_FULL}
      Return
    ${EndIf}
  !endif
  StrCpy $MoveFrom "${STAGING_DIR}\$CommitPath"
  StrCpy $MoveTo $CommitPath
  Call MoveInInstallFolder
FunctionEnd

; Callback of ForEachListedFile over the journal: commits one line. A refused
; rename stops the walk with $R3 "held" (something holds the file: worth a
; retry) or "failed", and the file in $R4.
Function CommitJournalLine
  StrCpy $4 $R9 1
  StrCpy $CommitPath $R9 "" 2
  ${If} $4 == "D"
  ${OrIf} $4 == "R"
    StrCpy $MoveFrom $CommitPath
    StrCpy $MoveTo "${ASIDE_DIR}\$CommitPath"
    Call MoveInInstallFolder
    ${If} $0 = 0
      ${Log} "Could not set aside $INSTDIR\$CommitPath (error $MoveError): it is in use."
      StrCpy $R4 $CommitPath
      StrCpy $R3 "held"
      Return
    ${EndIf}
  ${EndIf}
  ${If} $4 == "D"
    Return
  ${EndIf}
  Call MoveStagedFileIn
  ${If} $0 = 0
    ${Log} "Could not move $INSTDIR\$CommitPath into place (error $MoveError)."
    StrCpy $R4 $CommitPath
    StrCpy $R3 "failed"
    ; A scanner or indexer reading the new file is a brief holder.
    ${If} $MoveError = ${ERROR_SHARING_VIOLATION}
    ${OrIf} $MoveError = ${ERROR_ACCESS_DENIED}
      StrCpy $R3 "held"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Commits the staged build. On success the journal ends with "C". On a
; refused rename everything is rolled back (and the run's folder keeps only
; the staged files); a held file is left in $R4 for the caller's retry,
; anything else fails the install. Sets $R4 to "" on success.
Function CommitPayload
  StrCpy $R4 ""
  Call WriteRecoveryProgram
  Call FlushBeforeJournal
  Call WriteJournal
  Call RegisterRecoveryTask
  ${Log} "Committing: setting the earlier files aside and moving the new ones in."
  StrCpy $R7 "$INSTDIR\${JOURNAL}"
  GetFunctionAddress $R6 CommitJournalLine
  Call ForEachListedFile
  ${If} $R3 == ""
    Call FlushBeforeCommitMark
    Call MarkCommitted
    ${Log} "Committed: every file of ${VERSION} is in place."
    Return
  ${EndIf}
  StrCpy $R2 $R3
  Call RollBackCommit
  ${If} $RollBackIncomplete = 1
    !insertmacro FAIL_WRITE "Could not put every earlier file back: the next run of the installer, or the next start of Windows, finishes it."
  ${EndIf}
  Call RemoveRecoveryTask
  RMDir /r "$INSTDIR\${ASIDE_DIR}"
  ${If} $R2 != "held"
    !insertmacro FAIL_WRITE "Could not put $INSTDIR\$R4 in place; the earlier install is as it was."
  ${EndIf}
FunctionEnd
