' A late-bound script client of TesselServer16.tessel, run by cscript:
'   cscript //nologo client_test.vbs <folder for the database files>
' Creates a database, appends and changes records, moves, finds, and checks
' every field of the error records the server raises. The last line is
' "<n> passed, <m> failed"; a runner must check it, since a script error
' under this host ends the script silently with exit code 0.
Option Explicit

Dim passed, failed, folder
passed = 0
failed = 0
folder = WScript.Arguments(0)

Sub Report(ok, what, got, want)
  If ok Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & what & ": got [" & got & "] (" & VarType(got) & "), want [" & want & "] (" & VarType(want) & ")"
  End If
End Sub

' Numbers compare by value; a text only equals a text.
Sub Check(what, got, want)
  If VarType(want) = vbString Then
    Report VarType(got) = vbString And got = want, what, got, want
  Else
    Report VarType(got) <> vbString And got = want, what, got, want
  End If
End Sub

' A value read from a field: the same subtype and the same value.
Sub CheckValue(what, got, want)
  Report VarType(got) = VarType(want) And got = want, what, got, want
End Sub

' Every field of the error the last statement raised, then clears it.
Sub CheckError(what, number, description)
  Check what & ": number", Err.Number, number
  Check what & ": source", Err.Source, "Tessel.AddField"
  Check what & ": description", Err.Description, description
  Check what & ": help file", Err.HelpFile, "tessel.Hlp"
  Check what & ": help context", Err.HelpContext, 2000 + number
  Err.Clear
End Sub

Sub CheckNoError(what)
  If Err.Number <> 0 Then
    failed = failed + 1
    WScript.Echo "FAIL " & what & ": error " & Err.Number & " " & Err.Description
    Err.Clear
  Else
    passed = passed + 1
  End If
End Sub

Dim db, other, path, name, ftype, flen, overwrite, r, v
path = folder & "people.tdb"

On Error Resume Next
Set db = CreateObject("TesselServer16.tessel")
CheckNoError "create the object"

' A new object has no database open: the guard comes before any other check.
v = db.DatabaseName
CheckError "DatabaseName on a new object", 220, "Database Not Open"
r = 99
v = db.FieldName(r)
CheckError "FieldName out of range on a new object", 220, "Database Not Open"
db.MoveNext
CheckError "MoveNext on a new object", 220, "Database Not Open"

' Defining the table. AddField sets a non-text length variable to 0 and
' leaves a text field's length, and every other variable, alone.
db.StartCreate
name = "City" : ftype = 10 : flen = 20
db.AddField name, ftype, flen
CheckNoError "AddField City"
Check "text field length kept", flen, 20
Check "field name variable kept", name, "City"
name = "Age" : ftype = 3 : flen = 8
db.AddField name, ftype, flen
Check "integer field length set to 0", flen, 0
Check "field type variable kept", ftype, 3
db.AddField "Born", 8, 0
db.AddField "Salary", 5, 0
db.AddField "Score", 7, 0
db.AddField "Visits", 4, 0
db.AddField "Ratio", 6, 0
CheckNoError "AddField of the other types"

db.AddField "123456789012345678901234567890", 99, 0
CheckError "AddField long numeric name, bad type", 100, "Length of FieldName To Long"
db.AddField "12", 3, 0
CheckError "AddField numeric name", 240, "Invalid Field Name"
db.AddField "Bad", 99, 0
CheckError "AddField bad type", 110, "Invalid Field Type"
db.AddField "Empty", 10, 0
CheckError "AddField text of length 0", 120, "Invalid Field Size"

overwrite = 1
db.CreateDataBase path, overwrite
CheckNoError "CreateDataBase"
overwrite = 0
db.CreateDataBase path, overwrite
CheckError "CreateDataBase over an existing file", 160, "Database Already Exists"
db.CreateDataBase folder & "no such folder\x.tdb", overwrite
CheckError "CreateDataBase in a missing folder", 140, "Invalid Database Name"
db.OpenDataBase folder & "missing.tdb"
CheckError "OpenDataBase of a missing file", 180, "Database Does Not Exist"

' Opening and schema queries.
db.OpenDataBase path
CheckNoError "OpenDataBase"
Check "DatabaseName", db.DatabaseName, path
Check "FieldCount", db.FieldCount, 8
r = 1
Check "FieldName 1", db.FieldName(r), "Deleted" & Space(18)
r = 2
Check "FieldName 2", db.FieldName(r), "City" & Space(21)
Check "FieldType 2", db.FieldType(r), 10
Check "FieldLength 2", db.FieldLength(r), 20
r = 9
v = db.FieldType(r)
CheckError "FieldType past the last field", 300, "Invalid Field Index"
Check "RecordCount of a new file", db.RecordCount, 0
Check "BOF of a new file", db.BOF, -1
Check "EOF of a new file", db.EOF, -1

' The buffer is empty right after opening: Update names the first field.
v = db.Update
CheckError "Update of the empty buffer", 310, "Invalid Field Information (Not Numeric):Deleted" & Space(18) & ":"

' Appending.
Sub Append(city, age, born, salary, score, visits, ratio)
  db.AddNew
  db.Field("City") = city
  db.Field("Age") = age
  db.Field("Born") = born
  db.Field("Salary") = salary
  db.Field("Score") = score
  db.Field("Visits") = visits
  db.Field("Ratio") = ratio
  Check "Update returns 0", db.Update, 0
End Sub
Append "Paris", 42, DateSerial(1980, 5, 17), CCur(1234.5678), 2.5, 100000, CSng(0.25)
Append "Berlin", 30, DateSerial(1992, 1, 2), CCur(-7), 1E+100, -5, CSng(-1.5)
Append "Z" & Chr(252) & "rich", 55, DateSerial(1969, 7, 20), CCur(0), 0, 0, CSng(0)
Append "Paris", 61, DateSerial(2000, 2, 29), CCur(99.99), -3.25, 7, CSng(3)
CheckNoError "appending four records"
Check "RecordCount after appends", db.RecordCount, 4

db.Field("Age") = "x"
CheckError "assigning text to an integer field", 310, "Invalid Field Information"
v = db.Field(99)
CheckError "Field with an index past the last", 300, "Invalid Field Index"
v = db.Field("Nope")
CheckError "Field with an unknown name", 240, "Invalid Field Name"

' Moving, and the values with their subtypes.
db.MoveFirst
Check "MoveFirst: Record", db.Record, 1
Check "MoveFirst: BOF", db.BOF, -1
Check "MoveFirst: EOF", db.EOF, 0
CheckValue "City of record 1", db.Field("City"), "Paris"
CheckValue "Age of record 1", db.Field("Age"), 42
CheckValue "Born of record 1", db.Field("Born"), DateSerial(1980, 5, 17)
CheckValue "Salary of record 1", db.Field("Salary"), CCur(1234.5678)
CheckValue "Score of record 1", db.Field("Score"), 2.5
CheckValue "Visits of record 1", db.Field("Visits"), 100000
CheckValue "Ratio of record 1", db.Field("Ratio"), CSng(0.25)
CheckValue "Deleted of record 1", db.Field(1), 0
db.MoveNext
Check "MoveNext: Record", db.Record, 2
Check "MoveNext: BOF", db.BOF, 0
CheckValue "Score of record 2", db.Field("Score"), 1E+100
CheckValue "Salary of record 2", db.Field("Salary"), CCur(-7)
db.MoveNext
CheckValue "text outside ASCII", db.Field("City"), "Z" & Chr(252) & "rich"
db.MoveLast
Check "MoveLast: Record", db.Record, 4
Check "MoveLast: EOF", db.EOF, -1
db.MoveNext
Check "MoveNext at the end: Record", db.Record, 4
Check "MoveNext at the end: EOF", db.EOF, -1
db.MovePrevious
Check "MovePrevious: Record", db.Record, 3
Check "MovePrevious: EOF", db.EOF, 0

' Changing a record in place.
db.Record = 2
db.Field("Age") = 31
db.Update
CheckNoError "changing record 2"
Check "Record after Update", db.Record, 2
Check "RecordCount after a change", db.RecordCount, 4
db.MoveFirst
db.MoveNext
CheckValue "changed Age", db.Field("Age"), 31

db.Record = 0
CheckError "Record = 0", 210, "Invalid Record Number"
db.Record = 5
CheckError "Record past the last", 210, "Invalid Record Number"
Check "Record after refused assignments", db.Record, 2

' The read-only properties have no assignment entry.
db.RecordCount = 1
Check "assigning RecordCount is refused", Err.Number, 438
Err.Clear
Check "RecordCount unchanged", db.RecordCount, 4

' Finding.
db.FindFirst "City", "=", "paris"
CheckNoError "FindFirst"
Check "FindFirst: NoMatch", db.NoMatch, 0
Check "FindFirst: Record", db.Record, 1
db.FindNext
Check "FindNext: Record", db.Record, 4
db.FindNext
Check "FindNext past the last match: NoMatch", db.NoMatch, -1
Check "FindNext past the last match: Record", db.Record, 4
db.FindNext
CheckError "FindNext after a failed find", 280, "No FindFirst or FindLast"
Check "FindLast returns 0", db.FindLast("Age", ">", 40), 0
Check "FindLast: Record", db.Record, 4
db.FindPrevious
Check "FindPrevious: Record", db.Record, 3
db.FindFirst "City", "STARTLIKE", "Ber"
Check "STARTLIKE: Record", db.Record, 2
db.FindFirst "Age", "HASLIKE", "3"
CheckError "a text comparison on a number field", 260, "Invalid Comparison Type"
db.FindFirst "Town", "=", "Paris"
CheckError "FindFirst on an unknown field", 240, "Invalid Field Name"

' Two objects on one file see each other's appends at once; the system
' refuses to delete a file that another object holds open.
Set other = CreateObject("TesselServer16.tessel")
other.OpenDataBase path
Check "second object sees the records", other.RecordCount, 4
Append "Oslo", 20, DateSerial(2010, 10, 10), CCur(1), 1, 1, CSng(1)
Check "second object sees an append at once", other.RecordCount, 5
other.StartCreate
other.AddField "Only", 3, 0
overwrite = 1
other.CreateDataBase path, overwrite
Check "overwriting an open file is refused", Err.Number, 70
Err.Clear
Check "the open file kept its records", db.RecordCount, 5
Set other = Nothing

db.CloseDataBase
v = db.RecordCount
CheckError "RecordCount after CloseDataBase", 220, "Database Not Open"
Set db = Nothing

WScript.Echo passed & " passed, " & failed & " failed"
If failed > 0 Then WScript.Quit 1
