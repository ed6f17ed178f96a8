; The viewer's installer: the redistributable's files in one folder, for the current user (the
; default, no administrator needed) or, given /AllUsers, for every user. A host's installer can run
; it silently ("sorvhelp-setup.exe /S [/AllUsers] [/D=FOLDER]", /D last and unquoted) or copy this
; script's sections into its own. Its uninstaller removes the files, the folders the install made,
; its uninstall entry and the value the viewer adds to the user's FEATURE_BROWSER_EMULATION key,
; and nothing else. Run as "uninstall.exe /S" it copies itself to the temporary folder, which
; Windows empties at the next start; a host's uninstaller that must wait for it runs a copy of its
; own instead: "COPY\uninstall.exe /S _?=FOLDER", then deletes the copy.
;   makensis -DVERSION=3.4.0.0 -DREDIST=<the archive's redist folder> -DOUTFILE=<setup.exe> \
;       sorvhelp.nsi
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh

!ifndef VERSION | REDIST | OUTFILE
    !error "define VERSION (four numbers), REDIST and OUTFILE"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\SorvHelp"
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
    ; The highest folder of the install path that is missing, which the uninstaller removes again.
    StrCpy $0 "$INSTDIR"
    StrCpy $1 ""
    ${DoUntil} ${FileExists} "$0\*.*"
        StrCpy $1 "$0"
        ${GetParent} "$0" $0
        ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
    ${Loop}
    SetOutPath "$INSTDIR"
    File "${REDIST}/${VIEWER_EXE}"
    File "${REDIST}/sorvhelp_host.dll"
    File "${REDIST}/sorvhelpctl.exe"
    File "${REDIST}/THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; SHCTX is the machine's key for all users, the user's own otherwise.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "SorvHelp"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "MORVELA"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${VIEWER_EXE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    ${If} $1 != ""
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedFolder" "$1"
    ${EndIf}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    ; An install for all users is the one the machine's entry names.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
    ${EndIf}
FunctionEnd

Section Uninstall
    Delete "$INSTDIR\${VIEWER_EXE}"
    Delete "$INSTDIR\sorvhelp_host.dll"
    Delete "$INSTDIR\sorvhelpctl.exe"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: a folder shared with the host keeps the host's files. So are the folders
    ; above it that the install made.
    RMDir "$INSTDIR"
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "CreatedFolder"
    StrCpy $0 "$INSTDIR"
    StrLen $2 $1
    ${DoWhile} $1 != ""
        ${GetParent} "$0" $0
        StrLen $3 $0
        ${IfThen} $3 < $2 ${|} ${ExitDo} ${|}
        RMDir "$0"
    ${Loop}
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegValue HKCU "${EMULATION_KEY}" "${VIEWER_EXE}"
    DeleteRegKey /ifempty HKCU "${EMULATION_KEY}"
SectionEnd
