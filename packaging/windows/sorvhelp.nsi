; The viewer's installer: the redistributable's files in one folder, for the current user (the
; default, no administrator needed) or, given /AllUsers, for every user. A host's installer can run
; it silently ("sorvhelp-setup.exe /S [/AllUsers] [/D=FOLDER]", /D last and unquoted) or copy this
; script's sections into its own. Its uninstaller removes the files, the folders the install made,
; its uninstall entry and the value the viewer adds to the user's FEATURE_BROWSER_EMULATION key,
; and nothing else. Run as "uninstall.exe /S" it copies itself to the temporary folder, which
; Windows empties at the next start; a host's uninstaller that must wait for it runs a copy of its
; own instead: "COPY\uninstall.exe /S _?=FOLDER", then deletes the copy.
; Each install folder has an uninstall entry of its own, so that two hosts that each install the
; viewer keep one each. Both end with exit status 0 when done, and otherwise write nothing more:
; 2 when a file could not be written or removed (a read-only folder, a full disk), 32 when a file
; they would replace or remove is in use (the viewer, or a program holding the DLL, still runs:
; close it and run them again), 740 when /AllUsers is given without an administrator.
;   makensis -DVERSION=3.4.0.0 -DREDIST=<the archive's redist folder> -DOUTFILE=<setup.exe> \
;       sorvhelp.nsi
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include WordFunc.nsh

!ifndef VERSION | REDIST | OUTFILE
    !error "define VERSION (four numbers), REDIST and OUTFILE"
!endif

!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
; The entry before entries were per folder, taken over by an install into its folder.
!define OLD_UNINSTALL_KEY "${UNINSTALL_ROOT}\SorvHelp"
; The viewer lists itself here by its file name at each start, for the browser control's newest
; document mode; the value is the current user's, in every install.
!define EMULATION_KEY \
    "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
!define VIEWER_EXE "sorvhelp.exe"

Name "SorvHelp"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "SorvHelp, the help viewer of Sorvanta 3.4"
VIAddVersionKey /LANG=0 "CompanyName" "MORVELA"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 MORVELA. All rights reserved."
VIAddVersionKey /LANG=0 "FileDescription" "SorvHelp installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"

Var AllUsers
Var UninstallKey
Var Failed

; The uninstall entry of the install folder: "SorvHelp FOLDER", with '/' for '\' (a key's name
; takes no '\'), and at most 200 characters of it, well within a key name's 255.
!macro UninstallKeyOf UN
Function ${UN}UninstallKeyOf
    ${WordReplace} "$INSTDIR" "\" "/" "+" $0
    StrCpy $0 $0 200
    StrCpy $UninstallKey "${UNINSTALL_ROOT}\SorvHelp $0"
FunctionEnd
!macroend
!insertmacro UninstallKeyOf ""
!insertmacro UninstallKeyOf "un."

; Sets $Failed to the first of the installed files that a running program holds: Windows keeps a
; program's or a loaded DLL's file from being opened for writing (ERROR_SHARING_VIOLATION).
!macro FindFileInUse UN
Function ${UN}FindFileInUse
    StrCpy $Failed ""
    ${ForEach} $1 0 2 + 1
        ${Select} $1
            ${Case} 0
                StrCpy $2 "${VIEWER_EXE}"
            ${Case} 1
                StrCpy $2 "sorvhelp_host.dll"
            ${Case} 2
                StrCpy $2 "sorvhelpctl.exe"
        ${EndSelect}
        ${If} ${FileExists} "$INSTDIR\$2"
            ; GENERIC_WRITE, no sharing, OPEN_EXISTING.
            System::Call 'kernel32::CreateFileW(w "$INSTDIR\$2", i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r3 ?e'
            Pop $4
            ${If} $3 P<> -1
                System::Call 'kernel32::CloseHandle(p r3)'
            ${ElseIf} $4 = 32
                StrCpy $Failed "$2"
                ${Break}
            ${EndIf}
        ${EndIf}
    ${Next}
FunctionEnd
!macroend
!insertmacro FindFileInUse ""
!insertmacro FindFileInUse "un."

; Ends the run with an exit status and, shown to a user, the reason.
!macro Fail STATUS TEXT
    ${IfNot} ${Silent}
        MessageBox MB_ICONSTOP "${TEXT}"
    ${EndIf}
    DetailPrint "${TEXT}"
    SetErrorLevel ${STATUS}
    Abort
!macroend

; Installs one file, noting the first that could not be written.
!macro InstallFile NAME
    ClearErrors
    File "${REDIST}/${NAME}"
    ${If} ${Errors}
    ${AndIf} $Failed == ""
        StrCpy $Failed "${NAME}"
    ${EndIf}
!macroend

Function .onInit
    StrCpy $AllUsers 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AllUsers" $1
    ${IfNot} ${Errors}
        ; Program Files and the machine's uninstall entry need an administrator.
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            ${IfNot} ${Silent}
                MessageBox MB_ICONSTOP "Installing for all users needs an administrator."
            ${EndIf}
            SetErrorLevel 740
            Quit
        ${EndIf}
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${EndIf}
    ; /D=FOLDER has set the folder already.
    ${If} $INSTDIR == ""
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\SorvHelp"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\SorvHelp"
        ${EndIf}
    ${EndIf}
FunctionEnd

Section
    Call UninstallKeyOf
    Call FindFileInUse
    ${If} $Failed != ""
        !insertmacro Fail 32 "$INSTDIR\$Failed is in use: close the SorvHelp viewer (and any program using its DLL), then install again."
    ${EndIf}
    ; The highest folder of the install path that is missing, which the uninstaller removes again.
    StrCpy $0 "$INSTDIR"
    StrCpy $1 ""
    ${DoUntil} ${FileExists} "$0\*.*"
        StrCpy $1 "$0"
        ${GetParent} "$0" $0
        ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
    ${Loop}
    ClearErrors
    SetOutPath "$INSTDIR"
    ${If} ${Errors}
        !insertmacro Fail 2 "$INSTDIR cannot be created."
    ${EndIf}
    !insertmacro InstallFile "${VIEWER_EXE}"
    !insertmacro InstallFile "sorvhelp_host.dll"
    !insertmacro InstallFile "sorvhelpctl.exe"
    !insertmacro InstallFile "THIRD-PARTY-NOTICES.txt"
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
    ${AndIf} $Failed == ""
        StrCpy $Failed "uninstall.exe"
    ${EndIf}
    ; No entry for an install that is not whole.
    ${If} $Failed != ""
        !insertmacro Fail 2 "$INSTDIR\$Failed cannot be written."
    ${EndIf}
    ; SHCTX is the machine's key for all users, the user's own otherwise.
    ClearErrors
    WriteRegStr SHCTX "$UninstallKey" "DisplayName" "SorvHelp ($INSTDIR)"
    WriteRegStr SHCTX "$UninstallKey" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "$UninstallKey" "Publisher" "MORVELA"
    WriteRegStr SHCTX "$UninstallKey" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "$UninstallKey" "DisplayIcon" "$INSTDIR\${VIEWER_EXE}"
    WriteRegStr SHCTX "$UninstallKey" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "$UninstallKey" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    ${If} $1 != ""
        WriteRegStr SHCTX "$UninstallKey" "CreatedFolder" "$1"
    ${EndIf}
    WriteRegDWORD SHCTX "$UninstallKey" "NoModify" 1
    WriteRegDWORD SHCTX "$UninstallKey" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "$UninstallKey" "EstimatedSize" $0
    ${If} ${Errors}
        !insertmacro Fail 2 "The uninstall entry $UninstallKey cannot be written."
    ${EndIf}
    ReadRegStr $0 SHCTX "${OLD_UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        DeleteRegKey SHCTX "${OLD_UNINSTALL_KEY}"
    ${EndIf}
SectionEnd

Function un.onInit
    Call un.UninstallKeyOf
    ; An install for all users is the one a machine's entry names.
    ReadRegStr $0 HKLM "$UninstallKey" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
    ${EndIf}
FunctionEnd

Section Uninstall
    Call un.FindFileInUse
    ${If} $Failed != ""
        !insertmacro Fail 32 "$INSTDIR\$Failed is in use: close the SorvHelp viewer (and any program using its DLL), then uninstall again."
    ${EndIf}
    Delete "$INSTDIR\${VIEWER_EXE}"
    Delete "$INSTDIR\sorvhelp_host.dll"
    Delete "$INSTDIR\sorvhelpctl.exe"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\uninstall.exe"
    ; The entry stays while a file does, so that the uninstall can be run again.
    ${If} ${FileExists} "$INSTDIR\${VIEWER_EXE}"
    ${OrIf} ${FileExists} "$INSTDIR\sorvhelp_host.dll"
    ${OrIf} ${FileExists} "$INSTDIR\sorvhelpctl.exe"
        !insertmacro Fail 2 "The files in $INSTDIR cannot be removed."
    ${EndIf}
    ; Only when empty: a folder shared with the host keeps the host's files. So are the folders
    ; above it that the install made.
    RMDir "$INSTDIR"
    ReadRegStr $1 SHCTX "$UninstallKey" "CreatedFolder"
    StrCpy $0 "$INSTDIR"
    StrLen $2 $1
    ${DoWhile} $1 != ""
        ${GetParent} "$0" $0
        StrLen $3 $0
        ${IfThen} $3 < $2 ${|} ${ExitDo} ${|}
        RMDir "$0"
    ${Loop}
    DeleteRegKey SHCTX "$UninstallKey"
    DeleteRegValue HKCU "${EMULATION_KEY}" "${VIEWER_EXE}"
    DeleteRegKey /ifempty HKCU "${EMULATION_KEY}"
SectionEnd
