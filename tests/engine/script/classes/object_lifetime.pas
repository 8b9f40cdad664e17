// Objects stay alive while a method runs on them, and an object freed while
// its method's arguments are computed is reported, not used.
var
  L: TStringList;

function FreeIt: string;
begin
  L.Free;
  Result := 'x';
end;

begin
  WRITELN(IntToStr(TStringList.Create.Add('only reference')));
  L := TStringList.Create;
  try
    L.Add(FreeIt);
  except
    WRITELN(ExceptionMessage);
  end;
end.

(*expect
0
Access to a freed object
*)
