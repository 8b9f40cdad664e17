// TStringList: Add, Insert, Delete, IndexOf, Strings[] (default), Count,
// Text, CommaText, Names and Values, Sorted; objects are freed with Free.
var
  L, M: TStringList;
  I: Integer;
begin
  L := TStringList.Create;
  try
    L.Add('beta');
    L.Add('alpha');
    L.Insert(0, 'gamma');
    WRITELN(IntToStr(L.Count) + ' ' + L[0] + ' ' + L.Strings[2] + ' ' + IntToStr(L.IndexOf('ALPHA')));
    L.Delete(1);
    L[0] := 'first';
    WRITELN(L.CommaText);
    L.Text := 'one'#13#10'two'#10'three';
    WRITELN(IntToStr(L.Count) + ' ' + L[2]);
    L.CommaText := 'a,"b c",d';
    for I := 0 to L.Count - 1 do
      WRITELN('[' + L[I] + ']');
    L.Clear;
    L.Add('width=10');
    L.Values['height'] := '20';
    WRITELN(L.Values['WIDTH'] + ' ' + L.Names[1] + ' ' + L.Values['height'] + ' ' + IntToStr(L.Count));
    M := TStringList.Create;
    M.Sorted := True;
    M.Add('pear');
    M.Add('apple');
    M.Add('fig');
    WRITELN(M.CommaText);
    M.Free;
    if L is TStringList then WRITELN('is');
  finally
    L.Free;
  end;
end.

(*expect
3 gamma alpha 2
first,alpha
3 three
[a]
[b c]
[d]
10 height 20 2
apple,fig,pear
is
*)
