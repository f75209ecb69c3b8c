' The server converts and compares by the user's locale as the system's
' national-language functions report it. Run with a German user locale:
'   LANG=de_DE.UTF-8 cscript //nologo locale_test.vbs <folder>
' The last line is "<n> passed, <m> failed".
Option Explicit

Dim passed, failed, folder
passed = 0
failed = 0
folder = WScript.Arguments(0)

' A value read from a field: the same subtype and value. Numbers of the
' object's own properties compare by value.
Sub Check(what, got, want)
  If (VarType(got) = VarType(want) Or (IsNumeric(got) And IsNumeric(want) And VarType(got) <> vbString)) And got = want Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & what & ": got [" & got & "] (" & VarType(got) & "), want [" & want & "] (" & VarType(want) & ")"
  End If
End Sub

Dim db, path, apfel
path = folder & "locale.tdb"
' Chr gives the code page 1252 character: A with diaeresis.
apfel = Chr(196) & "pfel"

On Error Resume Next
Set db = CreateObject("TesselServer16.tessel")
db.StartCreate
db.AddField "Score", 7, 0
db.AddField "Born", 8, 0
db.AddField "City", 10, 10
db.CreateDataBase path, 1
db.OpenDataBase path

Sub Append(score, born, city)
  db.AddNew
  db.Field("Score") = score
  db.Field("Born") = born
  db.Field("City") = city
  db.Update
End Sub

' The decimal comma, and the day before the month.
Append "2,5", "13.02.1990", "Berlin"
Append "-1234,75", "01.12.2001", apfel
Check "no error while appending", Err.Number, 0
Err.Clear

db.MoveFirst
Check "decimal comma", db.Field("Score"), 2.5
Check "day, month, year", db.Field("Born"), DateSerial(1990, 2, 13)
db.MoveNext
Check "negative with decimal comma", db.Field("Score"), -1234.75
Check "the first of December", db.Field("Born"), DateSerial(2001, 12, 1)

' Text order is the locale's, not the code page's: the umlaut sorts with
' its base letter, before B; letter case is ignored.
db.FindFirst "City", "<", "B"
Check "umlaut before B", db.NoMatch, 0
Check "umlaut before B: record", db.Record, 2
db.FindFirst "City", "=", LCase(apfel)
Check "letter case ignored", db.NoMatch, 0
db.FindFirst "City", ">", apfel
Check "Berlin after the umlaut", db.Record, 1

db.CloseDataBase
Set db = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
If failed > 0 Then WScript.Quit 1
