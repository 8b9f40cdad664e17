// Objects: is and as, with on an object, typecasts between classes, nil
// checks with Assigned, ClassName, and objects passed to procedures.
var
  O: TObject;
  L: TStringList;

procedure AddTwo(List: TStrings);
begin
  List.Add('one');
  List.Add('two');
end;

begin
  L := TStringList.Create;
  O := L;
  if O is TStringList then WRITELN('O is a TStringList');
  if not (O is Exception) then WRITELN('O is no Exception');
  AddTwo(L);
  with O as TStringList do
    WRITELN(IntToStr(Count) + ' ' + Strings[1]);
  WRITELN(TStringList(O).CommaText + ' ' + O.ClassName);
  if Assigned(O) and (O = L) then WRITELN('same object');
  O := nil;
  if not Assigned(O) and (O <> L) then WRITELN('nil now');
  try
    L := TStringList(TObject.Create);
  except
    WRITELN(ExceptionMessage);
  end;
end.

(*expect
O is a TStringList
O is no Exception
2 two
one,two TSTRINGLIST
same object
nil now
Invalid class typecast
*)
